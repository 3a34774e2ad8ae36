#pragma once

#include <QString>

#include <optional>

namespace slabwright {

// The leading number of a typed entry: blanks, tabs and line feeds are skipped wherever they
// stand; an optional sign, digits with at most one decimal point and an optional exponent; or
// &H hexadecimal and &O octal. An entry that does not start with a number reads as 0.
double leadingNumber(const QString& text);

// The nearest whole number, halves going to the even neighbour.
double roundHalfEven(double value);

// The whole number an entry stands for when it is an acceptable count: greater than 0, not
// rounding to 0, and within 32 bits. Nothing otherwise.
std::optional<int> wholeCount(const QString& text);

} // namespace slabwright
