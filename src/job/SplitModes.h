#pragma once

#include "office/Office.h"

#include <QString>
#include <QStringList>

namespace slabwright {

class SplitContext;

inline constexpr int kSplitModeCount = 13;
// The mode chosen when none is stored: every 3 columns.
inline constexpr int kDefaultSplitMode = 2;

// The captions of the thirteen modes, in mode index order.
QStringList splitModeCaptions();

// Short names for the command line ("rows-3", "blocks-xy", ...), in mode index order.
QStringList splitModeNames();

// The mode index for a command-line name or a number 0–12; -1 when it names no mode.
int splitModeFromName(const QString& name);

// Splits one file as the mode says. Mode 12 asks for rows and then columns first; any other
// index outside 0–12 passes the file over. Returns the number of failures reported.
int splitFileInMode(int mode, SplitContext& context, const OfficeFactory& office, const QString& path);

} // namespace slabwright
