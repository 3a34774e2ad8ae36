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

// The number a text written for a program (an option's value) stands for, read strictly: decimal
// digits only, blanks allowed around them, within 32 bits. Nothing for anything else ("3abc",
// "2.5", "1e3", "-1", "+1", ""), where wholeCount would read a typed entry leniently.
std::optional<int> exactWholeNumber(const QString& text);

} // namespace slabwright
