#pragma once

#include "office/Office.h"
#include "splitting/SplitModes.h"
#include "splitting/SplitObserver.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace slabwright {

// Everything a run needs, settled by a front end before anything is split.
struct SplitRequest
{
    QStringList files; // in list order
    SplitSettings settings;
    QString outputFolder;
    OfficeOptions office;
    // Offices working side by side: on whole files, and on shares of the pieces of a file when
    // there are fewer files than offices.
    int workers = 1;
    // List the pieces; copy nothing.
    bool planOnly = false;
    // Count the pieces before splitting (for a progress bar); the count pass reports nothing.
    bool countFirst = false;
    // Files beside files that no piece may be stored over either: the window's listed files
    // that the run passes over.
    QStringList otherInputs;
    // How each file is cut, in the order of files; empty when settings holds for every file.
    QList<SplitSettings> fileSettings;
    // Asked once per file of the split (not of the count) just before it starts, before any
    // share of it begins, on the thread of the worker that reaches it first, with the settings
    // it was counted with: the settings to cut it with now, or nothing to pass it over. When
    // they differ from the counted ones, the file is counted again and piecesExpected() tells
    // the new total. Empty: the settled settings hold.
    std::function<std::optional<SplitSettings>(qsizetype file, const SplitSettings& settled)> beforeFile;
};

struct JobResult
{
    int failures = 0;
};

// A run of splits: its running and stop state, and the splitting of files on offices.
class SplitJob
{
public:
    bool isRunning() const { return m_running; }
    // Thread-safe. The piece being made is finished, then the run ends.
    void requestStop() { m_stop.request_stop(); }
    bool stopRequested() const { return m_stop.stop_requested(); }
    // Thread-safe. Stops the run without waiting for the piece being made: the run's offices are
    // ended at once, and what they were making is dropped.
    void abandon();

    // The files of the run, which no piece may be stored over. run() takes the request's files;
    // the window gives the listed files when its run starts.
    void takeInputs(const QStringList& files) { m_inputs = InputFiles(files); }

    // Marks the job running while it lives, with a fresh stop state. One made while another
    // lives changes nothing: the window makes one on its own thread before its worker calls
    // run(), so that a stop asked for at any moment of the run is never reset.
    class Running
    {
    public:
        explicit Running(SplitJob& job);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        SplitJob& m_job;
        bool m_outer = false;
    };

    // Splits every file of the request over request.workers threads, each with an office host of
    // its own (see workItems). Files whose pieces share names are split one after the other in
    // list order by each worker that makes a share of them, and a piece name is always made by
    // the same share, so the later file wins as it would in a run with one office. The pieces a
    // share could not make are reported by number once every share of the file is done.
    // observer is called from the workers' threads.
    JobResult run(const SplitRequest& request, const OfficeHostFactory& offices, SplitObserver& observer);

private:
    // One call of run(): its passes, its workers and what they share.
    class Run;

    std::atomic<bool> m_running{false};
    std::stop_source m_stop;
    InputFiles m_inputs;
    // The offices of run()'s workers, for abandon().
    std::mutex m_hostsMutex;
    std::vector<OfficeHost*> m_hosts;
};

// A group of files (see filesByOutputName) and the share of their pieces one worker makes.
struct WorkItem
{
    qsizetype group = 0;
    FileShare share;
};

// The work of a split over workers: a whole group each, or, when there are fewer groups than
// workers, shares of the groups so that every worker has something to do. A group of several
// files whose pieces are named after their contents is never shared.
QList<WorkItem> workItems(const QList<QStringList>& groups, int workers, SplitKind kind);

// The files of a list grouped by the names their pieces get (the same base name in different
// folders, or with different extensions), in order of first appearance.
QList<QStringList> filesByOutputName(const QStringList& files);

} // namespace slabwright
