#pragma once

#include "base/FolderScan.h"
#include "job/SplitJob.h"
#include "office/Office.h"

#include <QCursor>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace slabwright {

class CaptionProgressBar;
class FileListWidget;
class PieceOptions;
class Settings;
class UserDialogs;

// The program's one window: the file list, the mode list, the output folder and the run.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    // Pointer states of the window: default, hourglass (busy) and the hand over buttons.
    enum Pointer
    {
        DefaultPointer = 0,
        BusyPointer = 11,
        HandPointer = 99
    };

    struct Services
    {
        UserDialogs* dialogs = nullptr;
        Settings* settings = nullptr;
        // The window's own office, asked once at start-up whether it answers; it ends with the window.
        std::unique_ptr<OfficeHost> office;
        // Starts one office of a run, on the thread of the worker that uses it, for the way the
        // run makes pieces (an office whose documents are all hidden needs no display). Empty:
        // runs use office alone, one file after the other.
        OfficeHostFactory runOffices;
        // Offices side by side in a run with hidden documents; 0 for the machine's default.
        int workers = 0;
        // Opens a web page or a folder; false when nothing could open it.
        std::function<bool(const QString&)> openLocation;
        QString programFolder;
    };

    explicit MainWindow(Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start sequence. False when the program must end without showing the window.
    bool startUp();

    // Adds files as they come: folders are scanned for every file below them, as a drop does.
    void addPaths(const QStringList& paths);
    // The absolute paths that command-line arguments name: paths or file URLs.
    static QStringList pathsFromArguments(const QStringList& arguments);

    // The hourglass during a run or a folder scan.
    void setBusy(bool busy);

    Pointer pointer() const { return m_pointer; }
    bool isSplitting() const { return m_splitting; }

    // The controls, under their designer names, for tests.
    FileListWidget* listView1() const { return m_list; }
    QComboBox* combo1() const { return m_modes; }
    QLineEdit* text1() const { return m_folder; }
    CaptionProgressBar* progressBar1() const { return m_progress; }
    QPushButton* pushButton(int number) const;
    // The piece options below the progress bar.
    PieceOptions* pieceOptions() const { return m_options; }
    QSpinBox* headerRowsBox() const;
    QSpinBox* headerColumnsBox() const;
    QComboBox* formatBox() const;
    QCheckBox* valuesOnlyBox() const;
    QCheckBox* showOfficeBox() const;

    static constexpr char kDownloadPage[] = "https://www.libreoffice.org/download/";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ReportSink reportSink();
    void showErrorReport(const ErrorReport& report);
    void buildLayout();
    void applySkin();
    bool checkOfficeInstalled();
    // Opens location, or says with failure (where %1 stands for it) that nothing can.
    void openLocation(const QString& location, const QString& failure);
    void setPointer(Pointer pointer);
    void pointerOverBackground();

    void startSplitting();
    void requestStop();
    // Splits the settled files on workers; false when the run was stopped.
    bool splitListedFiles(const QStringList& paths);
    SplitRequest settleRun(const QStringList& paths, QList<int>& modeOf);
    std::optional<SplitSettings> settleFile(const QString& path);
    void showRunProgress();
    void clearList();
    void browseOutputFolder();
    void addFiles();
    void addFolder();
    void loadSamples();
    FolderScanHooks scanHooks();
    void appendFilesInFolders(const QStringList& folders, const QString& pattern);

    Services m_services;
    FileListWidget* m_list = nullptr;
    CaptionProgressBar* m_progress = nullptr;
    QPushButton* m_buttons[7] = {};
    QGroupBox* m_frame1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QComboBox* m_modes = nullptr;
    QLineEdit* m_folder = nullptr;
    QCursor m_handCursor{Qt::ArrowCursor};
    Pointer m_pointer = DefaultPointer;
    bool m_overridesCursor = false;
    PieceOptions* m_options = nullptr;
    // Ends the office of the start's presence check.
    std::thread m_retiring;
    SplitJob m_job;
    bool m_closeRequested = false;
    // The run, on the interface thread: settled before it starts, then told by its workers.
    bool m_splitting = false;
    std::atomic<bool> m_stopAsked{false};
    QString m_runFolder;
    QString m_runFile;
    qint64 m_piecesStored = 0;
    qint64 m_piecesExpected = 0;
};

} // namespace slabwright
