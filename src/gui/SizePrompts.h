#pragma once

#include "splitting/SplitModes.h"

#include <QString>

#include <optional>

namespace slabwright {

class UserDialogs;

// Shows the input box until the entry is an acceptable count; Cancel asks again.
int askWholeCount(UserDialogs& dialogs, const QString& prompt, const QString& title,
                  const QString& defaultText);

// As askWholeCount, but Cancel (or Escape, or closing the box) gives nothing.
std::optional<qint64> askCountOrCancel(UserDialogs& dialogs, const QString& prompt, const QString& title,
                                       const QString& defaultText);
// Asks for x, the rows per piece of a band split ("Split at every x number of rows:") or its
// columns, naming the file on the first line of the prompt; nothing when cancelled.
std::optional<qint64> askPiecesOrCancel(UserDialogs& dialogs, SizePrompt prompt, const QString& path);

// Asks for the key column of the by-value split, naming the file on the first line of the prompt,
// until the entry names a column (a letter or a number from 1); nothing when cancelled.
std::optional<int> askKeyColumn(UserDialogs& dialogs, const QString& path);

} // namespace slabwright
