#include "uno/SourceLoadArguments.h"

#include "base/CsvDialect.h"
#include "uno/OfficeInstance.h"

#include <QFileInfo>

namespace slabwright {

namespace {

// The office's numbers of the encodings a text file is read in.
int officeEncoding(CsvDialect::Encoding encoding)
{
    switch (encoding) {
    case CsvDialect::Encoding::Utf8:
        return 76;
    case CsvDialect::Encoding::Utf16:
        return 65535;
    case CsvDialect::Encoding::Windows:
        return 1;
    }
    return 76;
}

// As many bytes as tell a file's dialect.
constexpr qint64 kHeadBytes = 64 * 1024;

} // namespace

void addSourceLoadArguments(css::uno::Sequence<css::beans::PropertyValue>& arguments, const QString& path,
                            const QByteArray& content)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0)
        return;
    const CsvDialect dialect = csvDialectOf(content.left(kHeadBytes));
    // Separator, text delimiter, encoding, first line, no column formats, the office's language,
    // quoted fields read like the others, special numbers (dates and the like) as the office reads
    // them when no options are given.
    const QString options = QStringLiteral("%1,34,%2,1,,0,false,false")
                                .arg(int(static_cast<unsigned char>(dialect.separator)))
                                .arg(officeEncoding(dialect.encoding));
    const sal_Int32 at = arguments.getLength();
    arguments.realloc(at + 2);
    arguments.getArray()[at].Name = "FilterName";
    arguments.getArray()[at].Value <<= rtl::OUString("Text - txt - csv (StarCalc)");
    arguments.getArray()[at + 1].Name = "FilterOptions";
    arguments.getArray()[at + 1].Value <<= toOUString(options);
}

} // namespace slabwright
