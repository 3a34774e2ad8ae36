#pragma once

#include "splitting/SplitObserver.h"

#include <QObject>

#include <functional>

namespace slabwright {

// What a run on worker threads tells a window, handed to the window's thread: the workers call
// it from theirs, and every hook runs on the thread of the receiver, in the order told. A report
// waits until its hook has returned (a message box closed, say), as a run on the window's own
// thread always did. The output folder is the one settled when the run started: whatever the
// window shows meanwhile never receives a piece.
class QueuedObserver : public SplitObserver
{
public:
    struct Hooks
    {
        std::function<void(const ErrorReport&)> problem;
        std::function<void(const QString& input)> pieceStored;
        std::function<void(const QString& input)> fileStarted;
        std::function<void(qint64 count)> piecesExpected;
    };

    QueuedObserver(QObject& receiver, QString outputFolder, Hooks hooks);

    QString outputFolder() override { return m_folder; }
    void problem(const QString& input, const ErrorReport& report) override;
    void pieceStored(const PieceInfo& piece) override;
    void fileStarted(const QString& input) override;
    void piecesExpected(qint64 count) override;

private:
    void post(std::function<void()> call);

    QObject& m_receiver;
    QString m_folder;
    Hooks m_hooks;
};

} // namespace slabwright
