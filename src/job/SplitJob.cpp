/*
 * Runs the split over the window's file list. It checks that there are files and that the output
 * folder exists, takes the paths, splits them one by one with progress until done or stopped, and
 * then resets the progress. Each window or split step is wrapped in trap.run under its own number.
 */
#include "job/SplitJob.h"

#include "app/ErrorTrap.h"
#include "filelist/UserDialogs.h"
#include "job/SplitModes.h"
#include "office/OutputNames.h"

#include <algorithm>

namespace slabwright {

void runSplitJob(JobWindow& window, bool& isSplitting, const OfficeFactory& office)
{
    // A second call while the flag is set, such as one reached from the window's yield, returns at
    // once. The flag is cleared only at the very end.
    if (isSplitting)
        return;
    isSplitting = true;
    ErrorTrap trap(window.dialogs(), QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton2_Click "));
    const auto plain = [&](const char* text) {
        window.dialogs().showMessage(QString::fromLatin1(text), applicationTitle(), UserDialogs::Icon::None);
    };

    int count = 0;
    trap.run(104, [&] { count = window.fileCount(); });
    if (count <= 0) {
        trap.run(174, [&] { plain("No files added."); });
    } else if (bool exists = false;
               trap.run(106, [&] { exists = folderExists(window.outputFolder()); }), !exists) {
        trap.run(172, [&] { plain("Folder does not exist. Please select another folder."); });
    } else {
        // The paths are taken when the walk starts: rows added or exchanged during the run
        // can then neither make a file be split twice nor be skipped.
        QStringList paths;
        trap.run(108, [&] {
            for (int row = 0; row < count; ++row)
                paths << window.fileAt(row);
        });
        for (int i = 1; i <= paths.size() && !window.stopRequested(); ++i) {
            const QString path = paths[i - 1];
            trap.run(112, [&] {
                // The live file count is the divisor, kept at least 1 so an emptied list cannot
                // divide by zero. With 4 files, the second gives 50; clamping keeps a list that
                // shrank meanwhile from passing 100.
                const int current = std::max(window.fileCount(), 1);
                window.setProgressValue(std::clamp(int(double(i) / current * 100), 0, 100));
            });
            trap.run(114, [&] { window.setProgressText(QStringLiteral("Processing: ") + fileNameOf(path)); });
            // yield runs between the progress update and the split. The stop request is tested
            // only at the top of the loop, so a stop asked for during a file takes effect before
            // the next one.
            window.yield();
            trap.run(118, [&] { window.setBusy(true); });
            trap.run(120, [&] { splitFileInMode(window.modeIndex(), window, office, path); });
        }
        // Reached after a stop as well, so busy state and progress are reset and "Done." is shown
        // either way.
        trap.run(164, [&] { window.setBusy(false); });
        trap.run(166, [&] { window.setProgressValue(0); });
        trap.run(168, [&] { window.setProgressText(QStringLiteral("Progress Bar")); });
        trap.run(170, [&] { plain("Done."); });
    }
    isSplitting = false;
}

} // namespace slabwright
