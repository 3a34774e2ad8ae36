#pragma once

#include "base/ErrorTrap.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace slabwright {

// Collecting the files of a folder tree for the file list. Folder entries end with a separator.
struct FolderScanHooks
{
    // Called before each sub-folder and each collected folder, so the window keeps repainting.
    std::function<void()> yield;
    // Unexpected errors are reported here (with the collector's location); may be empty.
    ReportSink report;
};

// Extends list with every folder below its entries, level by level (all folders one level down,
// then all two levels down, ...), each level in the file system's listing order. Entries that
// cannot be listed (permission denied, gone) are dropped. Symbolic links to folders are never
// followed and no folder is visited twice, so a link loop ends.
void collectSubfolders(QStringList& list, bool recurse, const FolderScanHooks& hooks = {});

// Appends to the list, through append, every existing file in the listed folders that matches
// pattern, except names beginning with "~" and the office's lock files.
void addFilesInFolders(const QStringList& list, const QString& pattern,
                       const std::function<void(const QString&)>& append, const FolderScanHooks& hooks = {});

// Names of the existing files in folder matching pattern (hidden ones included), in listing order.
QStringList listFiles(const QString& folder, const QString& pattern);

// Wildcard matching with the meaning file dialogs give it: '*' any run, '?' one character,
// letter case ignored, and "*.*" every name, also one without a dot.
bool matchesWildcard(const QString& name, const QString& pattern);

// A yield that passes the call on at most once per interval: the window repaints as often as
// the eye needs, and a scan of many small folders does not spend its time in the event loop.
std::function<void()> throttledYield(std::function<void()> yield, int intervalMs = 15);

// True for an existing path that is not a folder (links followed).
bool isExistingFile(const QString& path);

// True for a name holding control characters (below 32, or 127 to 159), or bytes that are not
// valid in the file-system encoding.
bool hasOddCharacters(const QByteArray& nativeName);

} // namespace slabwright
