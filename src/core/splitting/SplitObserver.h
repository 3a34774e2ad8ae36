#pragma once

#include "base/ErrorTrap.h"
#include "base/InputFiles.h"
#include "base/PieceNameClaims.h"
#include "office/Office.h"

#include <QString>

#include <stop_token>

namespace slabwright {

// One piece of a split: where it came from and where it went.
struct PieceInfo
{
    QString input;
    int sheet = 0; // zero-based
    QString range; // A1-style; one cell for the each-cell mode
    qint64 number = 0;
    QString path;
};

// What a split tells the program that runs it, and the one thing it reads from it while it
// runs. The window, the command line and the tests each implement it in their own way.
class SplitObserver
{
public:
    virtual ~SplitObserver() = default;

    // The folder the next piece is stored in. The window lets the user change it during a run.
    virtual QString outputFolder() = 0;
    // A failed statement of the split of input, worded for the user.
    virtual void problem(const QString& input, const ErrorReport& report) = 0;
    // After each piece (made here or left to another share), the number the next piece of the
    // file will carry: the walk's pieces before it are finished.
    virtual void progress(qint64 nextPiece) {}
    // Lets the window repaint and handle input between steps.
    virtual void yield() {}
    virtual void pieceStored(const PieceInfo& piece) {}
    // In a planning run, a piece that would be stored.
    virtual void piecePlanned(const PieceInfo& piece) {}
    // A worker starts on input, on the thread that calls the other hooks for it.
    virtual void fileStarted(const QString& input) {}
    // How many pieces the run is going to store, once a counting pass has measured every file.
    virtual void piecesExpected(qint64 count) {}
};

// The pieces one splitter call makes when several offices split the same file: piece p, numbered
// as in a run with one office, belongs to share (p - 1) % count. Every share walks the whole file,
// so numbers and names come out as in that run.
struct FileShare
{
    int index = 0;
    int count = 1;

    bool owns(qint64 piece) const { return count <= 1 || (piece - 1) % count == index; }
};

// How a splitter call ended, so that a run can say which pieces of a shared file are missing
// once all of its shares are done.
struct SplitOutcome
{
    // One past the file's last piece after a full walk; where the file was left otherwise (the
    // piece being made, or the next one).
    qint64 nextPiece = 1;
    // The file was left before its end (its office was lost, or the output folder could not
    // take pieces): the call's own pieces from nextPiece on were not made.
    bool gaveUp = false;
    // Where the report that ended the call points.
    QString location;
    int line = 0;
    // Why a share gave up, when it left the saying to the run: an output folder that takes no
    // more pieces is reported once for the file, with the pieces it cost.
    QString reason;
};

// What one splitter call works with.
struct SplitEnvironment
{
    SplitObserver& observer;
    OfficeFactory office;
    // Once stop is requested, the splitter finishes the piece it is making and returns.
    std::stop_token stop = {};
    // Every piece is announced through piecePlanned() and nothing is copied or written.
    bool planOnly = false;
    // The files of the run, which no piece may be stored over; none when null.
    const InputFiles* inputs = nullptr;
    // The format pieces are stored in, which names their extension.
    PieceFormat format = PieceFormat::Ods;
    // The pieces this call makes; a plan never shares.
    FileShare share = {};
    // Filled in when the call ends; none when null.
    SplitOutcome* outcome = nullptr;
    // The names the run's pieces were stored under, by input; none when null.
    PieceNameClaims* claims = nullptr;
};

} // namespace slabwright
