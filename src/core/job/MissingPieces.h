#pragma once

#include "splitting/SplitObserver.h"

#include <QList>
#include <QString>

namespace slabwright {

// Piece numbers as a reader takes them in: "7, 9 and 11", "7 to 99", or
// "7, 9, 11, … 99 (every second piece from 7)" for long runs at one step. numbers ascend.
QString pieceNumbersText(const QList<qint64>& numbers);

// What a file split by several offices is missing, once all its shares are done: the pieces of
// every share that gave up, from where it stopped to the file's last piece, as known from a share
// that walked the whole file. Empty when nothing is missing. shares holds the outcome of share
// K at index K.
QString missingPiecesStatement(const QString& path, const QList<SplitOutcome>& shares);

} // namespace slabwright
