#include "base/FolderScan.h"

#include "base/ErrorTrap.h"
#include "base/NativePath.h"
#include "base/PathRules.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace slabwright {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

enum class EntryType
{
    File,
    Folder,
    Link,
    Other
};

// Calls visit(name, type) for every entry of a folder in listing order, telling the entry's
// type from the listing itself where it can. Returns 0 or the error that stopped the listing.
template <class Visit> int forEachEntry(const QString& folder, Visit&& visit)
{
    const QByteArray native = toNativeBytes(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return errno;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            const QByteArray path = native + '/' + QByteArray(name.data(), qsizetype(name.size()));
            type = ::lstat(path.constData(), &info) != 0 ? DT_UNKNOWN
                   : S_ISDIR(info.st_mode)               ? DT_DIR
                   : S_ISLNK(info.st_mode)               ? DT_LNK
                   : S_ISREG(info.st_mode)               ? DT_REG
                                                         : DT_UNKNOWN;
        }
        visit(name, type == DT_DIR   ? EntryType::Folder
                    : type == DT_LNK ? EntryType::Link
                    : type == DT_REG ? EntryType::File
                                     : EntryType::Other);
    }
    ::closedir(dir);
    return error;
}

bool folderId(const QString& path, FolderId& id)
{
    struct stat info;
    if (::stat(toNativeBytes(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

// The folder an entry names: the entry without its trailing separator, except for the root
// folder, which is the separator alone.
QString folderOfEntry(const QString& entry)
{
    return entry.size() > 1 ? entry.left(entry.size() - 1) : entry;
}

void collect(QStringList& list, bool recurse, const FolderScanHooks& hooks, std::set<FolderId>& visited)
{
    const auto yield = [&] {
        if (hooks.yield)
            hooks.yield();
    };
    QStringList found;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString entry = list[i];
        if (!folderExists(entry))
            continue;
        const int error = forEachEntry(entry, [&](std::string_view leaf, EntryType type) {
            yield();
            // Links are never followed into: they may lead back up the tree.
            if (type != EntryType::Folder)
                return;
            const QByteArray name = QByteArray::fromRawData(leaf.data(), qsizetype(leaf.size()));
            if (hasOddCharacters(name))
                return;
            const QString sub = entry + fromNativeBytes(name) + kSeparator;
            FolderId id;
            if (!folderId(sub, id) || !visited.insert(id).second)
                return;
            found << sub;
        });
        if (error == EACCES || error == ENOENT || error == ENOTDIR) {
            // An entry that cannot be listed leaves the list; the scan goes on with the next.
            // Folders found in it before the failure stay.
            list.removeAt(i);
            --i;
        }
    }
    if (recurse && !found.isEmpty())
        collect(found, true, hooks, visited);
    for (const QString& folder : found) {
        yield();
        if (folderExists(folder))
            list << folder;
    }
}

} // namespace

void collectSubfolders(QStringList& list, bool recurse, const FolderScanHooks& hooks)
{
    std::set<FolderId> visited;
    for (const QString& entry : list) {
        FolderId id;
        if (folderId(entry, id))
            visited.insert(id);
    }
    ErrorTrap trap(hooks.report, QStringLiteral("in Tallowmere2021/08/31.AddFolder.GetSubDirectories2016 "));
    trap.run(100, [&] { collect(list, recurse, hooks, visited); });
}

void addFilesInFolders(const QStringList& list, const QString& pattern,
                       const std::function<void(const QString&)>& append, const FolderScanHooks& hooks)
{
    for (const QString& entry : list) {
        const QString folder = folderOfEntry(entry);
        for (const QString& name : listFiles(folder, pattern)) {
            // "~" files are temporary copies; ".~lock." files are the office's own locks.
            if (name.startsWith(QLatin1Char('~')) || name.startsWith(QLatin1String(".~lock.")))
                continue;
            // listFiles has just seen the file exist.
            append(collapseSeparators(withTrailingSeparator(folder) + name));
        }
    }
}

namespace {
class WildcardMatcher
{
public:
    explicit WildcardMatcher(const QString& pattern)
        : m_all(pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
    {
        if (m_all)
            return;
        QString expression;
        for (const QChar c : pattern) {
            if (c == QLatin1Char('*'))
                expression += QStringLiteral(".*");
            else if (c == QLatin1Char('?'))
                expression += QLatin1Char('.');
            else
                expression += QRegularExpression::escape(QString(c));
        }
        // "name.*" also matches "name" without any extension.
        if (pattern.endsWith(QLatin1String(".*")))
            expression = QStringLiteral("(?:%1|%2)").arg(expression, expression.left(expression.size() - 4));
        m_re = QRegularExpression(QRegularExpression::anchoredPattern(expression),
                                  QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::DotMatchesEverythingOption);
    }
    bool matches(const QString& name) const
    {
        // A regular expression matches no text that is not valid UTF-16: a byte of a name that
        // is not UTF-8 is matched as one character that no pattern names.
        return m_all ||
               m_re.match(hasEscapedBytes(name) ? escapedBytesReplaced(name, QChar::ReplacementCharacter)
                                                : name)
                   .hasMatch();
    }

private:
    bool m_all;
    QRegularExpression m_re;
};
} // namespace

QStringList listFiles(const QString& folder, const QString& pattern)
{
    const WildcardMatcher matcher(pattern);
    QStringList names;
    forEachEntry(folder, [&](std::string_view leaf, EntryType type) {
        if (type == EntryType::Folder)
            return;
        const QString name = fromNativeBytes(QByteArrayView(leaf.data(), qsizetype(leaf.size())));
        // A plain file is known from the listing; a link counts when it leads to a file.
        if (matcher.matches(name) && (type == EntryType::File || isExistingFile(folder + kSeparator + name)))
            names << name;
    });
    return names;
}

bool matchesWildcard(const QString& name, const QString& pattern)
{
    return WildcardMatcher(pattern).matches(name);
}

std::function<void()> throttledYield(std::function<void()> yield, int intervalMs)
{
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return [yield = std::move(yield), last, interval = std::chrono::milliseconds(intervalMs)] {
        const auto now = std::chrono::steady_clock::now();
        if (now - *last >= interval) {
            *last = now;
            yield();
        }
    };
}

bool isExistingFile(const QString& path)
{
    std::error_code error;
    const auto status = fs::status(toNativeBytes(path).constData(), error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

bool hasOddCharacters(const QByteArray& nativeName)
{
    // File names are UTF-8 here (as QFile::decodeName reads them).
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decoder(nativeName);
    if (decoder.hasError())
        return true;
    for (const QChar c : name) {
        const ushort code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159))
            return true;
    }
    return false;
}

} // namespace slabwright
