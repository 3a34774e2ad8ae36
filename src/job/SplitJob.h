#pragma once

#include "office/Office.h"
#include "splitters/SplitContext.h"

namespace slabwright {

// What the split run reads from and writes to the window.
class JobWindow : public SplitContext
{
public:
    virtual int fileCount() = 0;
    virtual QString fileAt(int row) = 0; // zero-based
    virtual int modeIndex() = 0;         // -1 when nothing is selected
    virtual void setProgressValue(int value) = 0;
    virtual void setBusy(bool busy) = 0;
};

// The "Start Splitting" run: checks the list and the output folder, splits every listed file in
// the chosen mode with progress, and ends with "Done.". isSplitting guards against a second run
// starting from inside the first one's yields.
void runSplitJob(JobWindow& window, bool& isSplitting, const OfficeFactory& office);

} // namespace slabwright
