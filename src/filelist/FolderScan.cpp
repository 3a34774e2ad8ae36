/*
 * Gathers the subfolders of a list of folders and the files in them that match a wildcard.
 * Subfolders are found level by level and appended to the same list, each folder entry ending in
 * the separator; folders are told apart by device and inode so one reached twice is added once,
 * and symbolic links and names with control characters or invalid UTF-8 are skipped. The file side
 * strips the separator, lists matching non-directory entries and leaves out temporary and lock
 * files.
 */
#include "filelist/FolderScan.h"

#include "app/ErrorTrap.h"
#include "filelist/UserDialogs.h"
#include "office/OutputNames.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace slabwright {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// Follows links, as stat does, and fails for anything that is not a directory.
bool folderId(const QString& path, FolderId& id)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

QString withoutLastCharacter(const QString& entry)
{
    return entry.left(entry.size() - 1);
}

// Breadth first: the direct subfolders of every entry go into found, the recursive call appends
// deeper levels to found, and found is then appended to list. With list [A/], A holding B and B
// holding C, the result is [A/, A/B/, A/B/C/].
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
        std::error_code error;
        fs::directory_iterator it(QFile::encodeName(entry).constData(), error);
        const auto listingFailed = [&](const std::error_code& e) {
            if (e == std::errc::permission_denied || e == std::errc::no_such_file_or_directory ||
                e == std::errc::not_a_directory) {
                // An entry that cannot be listed leaves the list; the scan goes on with the next.
                list.removeAt(i);
                // Steps back so the loop index lands on the entry that moved into slot i.
                --i;
            }
        };
        if (error) {
            listingFailed(error);
            continue;
        }
        for (; it != fs::directory_iterator(); it.increment(error)) {
            yield();
            std::error_code typeError;
            // Links are never followed into: they may lead back up the tree.
            if (!it->is_directory(typeError) || it->is_symlink(typeError))
                continue;
            const QByteArray name = QByteArray::fromStdString(it->path().filename().string());
            if (hasOddCharacters(name))
                continue;
            const QString sub = entry + QFile::decodeName(name) + kSeparator;
            FolderId id;
            // A folder already seen under any path, the starting entries included, is skipped.
            if (!folderId(sub, id) || !visited.insert(id).second)
                continue;
            found << sub;
        }
        if (error)
            listingFailed(error);
    }
    if (recurse && !found.isEmpty())
        collect(found, true, hooks, visited);
    for (const QString& folder : found) {
        yield();
        // Folders that vanished during the scan are not added.
        if (folderExists(folder))
            list << folder;
    }
}

// Stands in when the caller gives no dialogs: it shows nothing, answers every question no and
// every request with nothing.
class NoDialogs : public UserDialogs
{
public:
    void showMessage(const QString&, const QString&, Icon) override {}
    bool askYesNo(const QString&, const QString&) override { return false; }
    QString inputText(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString browseForFolder(const QString&, const QString&) override { return {}; }
};

} // namespace

void getSubDirectories2016(QStringList& list, bool recurse, const FolderScanHooks& hooks)
{
    NoDialogs none;
    FolderScanHooks effective = hooks;
    if (!effective.dialogs)
        effective.dialogs = &none;
    // Seeds the seen set with the starting folders so a subfolder that is one of them is not added
    // again.
    std::set<FolderId> visited;
    for (const QString& entry : list) {
        FolderId id;
        if (folderId(entry, id))
            visited.insert(id);
    }
    ErrorTrap trap(*effective.dialogs, QStringLiteral("in Tallowmere2021/08/31.AddFolder.GetSubDirectories2016 "));
    trap.run(100, [&] { collect(list, recurse, effective, visited); });
}

void addFilesInFolders(const QStringList& list, const QString& pattern, const std::function<void(const QString&)>& append,
                       const FolderScanHooks& hooks)
{
    for (const QString& entry : list) {
        // Entries end with the separator; dropping it gives the folder's path.
        const QString folder = withoutLastCharacter(entry);
        for (const QString& name : listFiles(folder, pattern)) {
            // "~" files are temporary copies; ".~lock." files are the office's own locks.
            if (name.startsWith(QLatin1Char('~')) || name.startsWith(QLatin1String(".~lock.")))
                continue;
            const QString path = folder + kSeparator + name;
            if (isExistingFile(path))
                append(normalizeBackslashes(path));
        }
    }
}

QStringList listFiles(const QString& folder, const QString& pattern)
{
    QStringList names;
    std::error_code error;
    fs::directory_iterator it(QFile::encodeName(folder).constData(), error);
    // Stops at the first listing error and returns the names found so far; a folder that cannot be
    // opened gives an empty list.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        if (matchesWildcard(name, pattern) && isExistingFile(folder + kSeparator + name))
            names << name;
    }
    return names;
}

bool matchesWildcard(const QString& name, const QString& pattern)
{
    // Both forms match every name, with or without an extension.
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    QString expression;
    // Translates the pattern to a regular expression: '*' becomes any run, '?' any one character,
    // everything else is literal.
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
    // For "report.*" the expression is report\..* and the alternative drops its last four
    // characters, the escaped dot and the .*, leaving report; matching is case-insensitive and
    // over the whole name.
    const QRegularExpression re(QRegularExpression::anchoredPattern(expression),
                                QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::DotMatchesEverythingOption);
    return re.match(name).hasMatch();
}

bool isExistingFile(const QString& path)
{
    std::error_code error;
    const auto status = fs::status(QFile::encodeName(path).constData(), error);
    // Follows links; anything existing that is not a directory counts, not only regular files.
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
        // C0 controls, DEL and C1 controls.
        if (code < 32 || (code >= 127 && code <= 159))
            return true;
    }
    return false;
}

} // namespace slabwright
