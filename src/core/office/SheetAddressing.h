#pragma once

#include <QString>

#include <optional>

namespace slabwright {

// Column letters for a one-based column number: "A" to "Z", "AA" to "ZZ", then "AAA" on,
// as far as the office has columns. Empty for numbers below 1.
QString columnLetters(int columnNumber);

// The zero-based column a text names: letters ("C", "aa") or a one-based number ("3").
// Nothing for anything else.
std::optional<int> columnIndexFromText(const QString& text);

// An A1-style range name from one-based column and row numbers, e.g. "C1:D4".
QString rangeName(int firstColumn, int firstRow, int lastColumn, int lastRow);

} // namespace slabwright
