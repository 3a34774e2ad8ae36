#pragma once

#include <QByteArray>

namespace slabwright {

// How a comma-separated text file is written, as far as its first bytes tell.
struct CsvDialect
{
    enum class Encoding
    {
        Utf8,    // UTF-8, with or without a byte-order mark
        Utf16,   // with its byte-order mark
        Windows, // anything else: the single-byte Western encoding most such files use
    };
    char separator = ',';
    Encoding encoding = Encoding::Utf8;
};

// Reads the dialect from the first bytes of a file (a few kilobytes are plenty). The separator is
// the one of comma, semicolon and tab that splits the first records into the same number of
// fields, outside quoted fields; a comma where none does.
CsvDialect csvDialectOf(const QByteArray& head);

} // namespace slabwright
