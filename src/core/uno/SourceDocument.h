#pragma once

#include "uno/DocumentSettings.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

namespace slabwright {

// The sources a connection loads: how one is opened, which is the one being cut, what its pieces
// take from it, and the lock files of those its office took with it.
class SourceDocument
{
public:
    // Loads the source at path from its bytes, read by the program: the office never opens the
    // file itself. hidden opens it without showing its window; failure starts the report of a
    // load the office gives up on without saying why. officeFolder is a folder of the office's
    // own, where the stand-in name of a path that is not UTF-8 points.
    static css::uno::Reference<css::lang::XComponent>
    load(const css::uno::Reference<css::uno::XComponentContext>& context,
         const css::uno::Reference<css::frame::XComponentLoader>& loader, const QString& path,
         const QByteArray& bytes, bool hidden, const QString& failure, const QString& officeFolder);
    // The bytes of the source at path, read for load; fails with what keeps them from the office
    // (no such file, a folder or no regular file, unreadable, empty, too large for one stream).
    static QByteArray readBytes(const QString& path);
    // The time loading a source of that many bytes is given.
    static std::chrono::milliseconds loadDeadline(qint64 bytes);

    // The source loaded from path, of size bytes, by the office of that profile is the one being cut.
    void opened(const css::uno::Reference<css::uno::XInterface>& document, const QString& path,
                const QString& profileUrl, qint64 size);
    // The document is closed; it is no source, or no longer open.
    void closed(const void* document);
    // The source being cut; null before the first is loaded.
    const css::uno::Reference<css::uno::XInterface>& current() const { return m_current; }
    // The size of the largest file loaded: a piece of it is rarely larger.
    qint64 largestSize() const { return m_largest; }
    // A new piece document takes its source's settings before anything is pasted into it.
    void giveSettingsTo(const css::uno::Reference<css::uno::XInterface>& piece);
    // A source still open when its connection ends was lost with its office, whose lock file beside
    // it would stay for good: removes those lock files that name that office's own profile.
    void removeLostLocks();

private:
    css::uno::Reference<css::uno::XInterface> m_current;
    // Sources loaded and not yet closed, with the profile of the office that loaded them.
    struct OpenSource
    {
        const void* document;
        QString path;
        QString profileUrl;
    };
    std::vector<OpenSource> m_open;
    // The settings of the source the pieces come from, read once per source.
    std::optional<std::pair<css::uno::Reference<css::uno::XInterface>, DocumentSettings>> m_settings;
    qint64 m_largest = 0;
};

} // namespace slabwright
