#pragma once

#include <QString>

namespace slabwright {

class UserDialogs;

// What a splitter may reach of the program that runs it: the window, the command line or a test.
class SplitContext
{
public:
    virtual ~SplitContext() = default;

    // The output folder as it stands now; read anew for every piece.
    virtual QString outputFolder() = 0;
    // The progress bar's text.
    virtual void setProgressText(const QString& text) = 0;
    // Lets the window repaint and handle input between steps.
    virtual void yield() = 0;
    virtual UserDialogs& dialogs() = 0;
    // A piece was written to path.
    virtual void pieceStored(const QString& path) {}

    // True when the program is ending: the splitter stops after the piece it is working on, so
    // that no piece is left half-written.
    virtual bool stopRequested() { return false; }

    // When true the splitters only measure: every piece they would store is announced through
    // piecePlanned() and nothing is copied or written.
    virtual bool planOnly() const { return false; }
    // sheet is zero-based; range the piece's A1-style range (one cell for the each-cell mode).
    virtual void piecePlanned(int sheet, const QString& range, const QString& path) {}
};

} // namespace slabwright
