#include "base/CsvDialect.h"

#include <array>
#include <vector>

namespace slabwright {

namespace {

constexpr std::array<char, 3> kSeparators{',', ';', '\t'};
// Records looked at: enough to tell, few enough to stay quick on a wide file.
constexpr int kRecords = 20;

// Whether bytes are UTF-8, a sequence cut at the end of the head aside.
bool isUtf8(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = lead < 0x80             ? 1
                           : (lead & 0xE0) == 0xC0 ? 2
                           : (lead & 0xF0) == 0xE0 ? 3
                           : (lead & 0xF8) == 0xF0 ? 4
                                                   : 0;
        if (length == 0 || (length == 2 && lead < 0xC2))
            return false;
        for (int k = 1; k < length; ++k) {
            if (i + k >= bytes.size())
                return true;
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

CsvDialect csvDialectOf(const QByteArray& head)
{
    CsvDialect dialect;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        dialect.encoding = CsvDialect::Encoding::Utf16;
        return dialect;
    }
    dialect.encoding = isUtf8(head) ? CsvDialect::Encoding::Utf8 : CsvDialect::Encoding::Windows;

    // Fields per complete record for each separator, quoted fields (line breaks and all) skipped.
    std::array<std::vector<int>, kSeparators.size()> counts;
    std::array<int, kSeparators.size()> current{};
    bool quoted = false;
    for (qsizetype i = 0; i < head.size() && int(counts[0].size()) < kRecords; ++i) {
        const char c = head[i];
        if (c == '"') {
            quoted = !quoted; // a doubled quote inside a field turns it off and on again
            continue;
        }
        if (quoted)
            continue;
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < head.size() && head[i + 1] == '\n')
                ++i;
            for (std::size_t s = 0; s < kSeparators.size(); ++s) {
                counts[s].push_back(current[s]);
                current[s] = 0;
            }
            continue;
        }
        for (std::size_t s = 0; s < kSeparators.size(); ++s)
            if (c == kSeparators[s])
                ++current[s];
    }
    // A head without a line break is one record.
    if (counts[0].empty())
        for (std::size_t s = 0; s < kSeparators.size(); ++s)
            counts[s].push_back(current[s]);

    // The separator found the same number of times on every record wins; among those, the one
    // that makes the most fields; a separator only some records have counts only where none does.
    int best = -1;
    int bestFields = 0;
    bool bestSteady = false;
    for (std::size_t s = 0; s < kSeparators.size(); ++s) {
        const std::vector<int>& perRecord = counts[s];
        if (perRecord.front() == 0)
            continue;
        bool steady = true;
        for (int count : perRecord)
            steady = steady && count == perRecord.front();
        if ((steady && !bestSteady) || (steady == bestSteady && perRecord.front() > bestFields)) {
            best = int(s);
            bestFields = perRecord.front();
            bestSteady = steady;
        }
    }
    if (best >= 0)
        dialect.separator = kSeparators[std::size_t(best)];
    return dialect;
}

} // namespace slabwright
