#pragma once

#include "splitting/SplitObserver.h"

#include <QStringList>

namespace slabwright::testing {

// A split observer that keeps what the splitters told it.
class TestObserver : public SplitObserver
{
public:
    QString folder = QStringLiteral("/out");
    QList<qint64> nextPieces; // as progress() told them
    QStringList storedPieces;
    QList<ErrorReport> reports;
    int yields = 0;

    QString outputFolder() override { return folder; }
    void problem(const QString&, const ErrorReport& report) override { reports << report; }
    void progress(qint64 nextPiece) override { nextPieces << nextPiece; }
    void yield() override { ++yields; }
    void pieceStored(const PieceInfo& piece) override { storedPieces << piece.path; }

    // The reports' texts, as the error box shows them.
    QStringList messages() const
    {
        QStringList texts;
        for (const ErrorReport& report : reports)
            texts << report.text();
        return texts;
    }
};

} // namespace slabwright::testing
