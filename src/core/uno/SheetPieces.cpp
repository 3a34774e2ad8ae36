#include "uno/SheetPieces.h"

#include "uno/OfficeInstance.h"

#include <vector>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XSpreadsheets2.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>

using namespace css;

namespace slabwright {

void copySheetInto(const uno::Reference<sheet::XSpreadsheetDocument>& owner,
                   const uno::Reference<sheet::XSpreadsheet>& sheet,
                   const uno::Reference<frame::XModel>& piece, const LiftedNotes& notes)
{
    const rtl::OUString name = uno::Reference<container::XNamed>(sheet, uno::UNO_QUERY_THROW)->getName();
    const auto sheets = uno::Reference<sheet::XSpreadsheetDocument>(piece, uno::UNO_QUERY_THROW)->getSheets();
    const uno::Reference<container::XIndexAccess> index(sheets, uno::UNO_QUERY_THROW);
    // The new document's own sheets make way, so the copy keeps its name whatever it is.
    std::vector<rtl::OUString> own;
    for (sal_Int32 i = 0; i < index->getCount(); ++i) {
        const uno::Reference<container::XNamed> named(index->getByIndex(i), uno::UNO_QUERY_THROW);
        const rtl::OUString aside = toOUString(QStringLiteral("~slabwright-%1").arg(i));
        named->setName(aside);
        own.push_back(aside);
    }
    // Notes travel apart from the sheet (see LiftedNotes). A note's box lives on the drawing
    // layer, which a new document makes only when something asks for it.
    if (!notes.empty()) {
        // A sheet offers its draw page through no other interface than this deprecated one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        uno::Reference<drawing::XDrawPageSupplier>(index->getByIndex(0), uno::UNO_QUERY_THROW)->getDrawPage();
#pragma GCC diagnostic pop
    }
    const sal_Int32 copied =
        uno::Reference<sheet::XSpreadsheets2>(sheets, uno::UNO_QUERY_THROW)->importSheet(owner, name, 0);
    const uno::Reference<sheet::XSpreadsheet> copy(index->getByIndex(copied), uno::UNO_QUERY_THROW);
    uno::Reference<beans::XPropertySet>(copy, uno::UNO_QUERY_THROW)
        ->setPropertyValue("IsVisible", uno::Any(true));
    // A view moves to the copy before the sheet it shows goes.
    const auto controller = piece->getCurrentController();
    if (const uno::Reference<sheet::XSpreadsheetView> view(controller, uno::UNO_QUERY); view.is())
        view->setActiveSheet(copy);
    for (const auto& aside : own)
        sheets->removeByName(aside);
    putNotes(notes, copy);
}

void keepOnlyRows(const uno::Reference<sheet::XSpreadsheet>& sheet, const QList<int>& rows, int lastRow)
{
    const uno::Reference<table::XTableRows> tableRows(
        uno::Reference<table::XColumnRowRange>(sheet, uno::UNO_QUERY_THROW)->getRows());
    // From the bottom up, a run of rows at a time, so the indexes above stay where they are.
    qsizetype next = rows.size() - 1;
    for (int row = lastRow; row >= 0;) {
        if (next >= 0 && rows[next] == row) {
            --row;
            --next;
            continue;
        }
        const int keptAbove = next >= 0 ? rows[next] : -1;
        tableRows->removeByIndex(keptAbove + 1, row - keptAbove);
        row = keptAbove;
    }
}

} // namespace slabwright
