/*
 * Stands in for the splitters' context in tests: it returns a fixed output folder and the prepared
 * dialogs, and records progress texts, stored piece paths and the number of yields for the test to
 * check.
 */
#pragma once

#include "filelist/UserDialogs.h"
#include "splitters/SplitContext.h"

#include <QStringList>

namespace slabwright::testing {

// A split context that keeps what the splitters told it.
class TestContext : public SplitContext
{
public:
    QString folder = QStringLiteral("/out");
    QStringList progressTexts;
    QStringList storedPieces;
    int yields = 0;
    PreparedDialogs prepared;

    QString outputFolder() override { return folder; }
    void setProgressText(const QString& text) override { progressTexts << text; }
    void yield() override { ++yields; }
    UserDialogs& dialogs() override { return prepared; }
    void pieceStored(const QString& path) override { storedPieces << path; }
};

} // namespace slabwright::testing
