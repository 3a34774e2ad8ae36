#pragma once

// The statement numbers that the splitters' error reports name ("at line N"), by procedure and
// the office step that failed. They are the numbers users have always seen in these reports:
// keep them as they are. Only the splitters' own units and their tests include this.

#include "office/Office.h"

#include <iterator>

namespace slabwright::statements {

// The numberings of the table's columns. A walk whose used area is A1 alone makes its one piece
// under numbers of its own: the second copy of the walk.
enum class Numbering
{
    Bands,
    BandsOneCell,
    Blocks,
    BlocksOneCell,
    EachCell,
    Sheets,
    Values,
};

struct Procedure
{
    const char* location;
    Numbering numbering;
    // The numbering of a piece of a sheet whose used area is A1 alone.
    Numbering oneCell;
};

// The row and column splitters are twins with the same statement numbers.
constexpr Procedure kSplitFileByRow{"in Kerfmill2021/08/31.Calc.SplitFileByRow ", Numbering::Bands,
                                    Numbering::BandsOneCell};
constexpr Procedure kSplitFileByColumn{"in Kerfmill2021/08/31.Calc.SplitFileByColumn ", Numbering::Bands,
                                       Numbering::BandsOneCell};
constexpr Procedure kSplitFileByEveryXRowYCol{"in Kerfmill2021/08/31.Calc.SplitFileByEveryXRowYCol ",
                                              Numbering::Blocks, Numbering::BlocksOneCell};
constexpr Procedure kSplitFileByEachCell{"in Kerfmill2021/08/31.Calc.SplitFileByEachCell ",
                                         Numbering::EachCell, Numbering::EachCell};
constexpr Procedure kSplitFileBySheet{"in Kerfmill2021/08/31.Calc.SplitFileBySheet ", Numbering::Sheets,
                                      Numbering::Sheets};
constexpr Procedure kSplitFileByValue{"in Kerfmill2021/08/31.Calc.SplitFileByValue ", Numbering::Values,
                                      Numbering::Values};

struct StatementRow
{
    OfficeStep step;
    int lines[7]; // by Numbering
};

// 0: the procedure never takes that step. A band or block walk readies its sheet at the line of
// its pieces' range, and finds the sheet's limits there too; a whole sheet's freeze is its copy.
// The each-cell splitter keeps no controller, and reads what its cells show in bulk at its
// readying line. The paste target is chosen at the paste's line.
// clang-format off
constexpr StatementRow kStatements[] = {
    //                          Bands  A1  Blocks  A1  EachCell Sheets Values
    {OfficeStep::ServiceManager, {110, 110,   100, 100,   100,   100,   100}},
    {OfficeStep::Desktop,        {112, 112,   102, 102,   102,   102,   102}},
    {OfficeStep::Load,           {114, 114,   104, 104,   104,   104,   104}},
    {OfficeStep::Dispatcher,     {116, 116,   106, 106,   106,   106,   106}},
    {OfficeStep::Controller,     {118, 118,   108, 108,     0,   108,   108}},
    {OfficeStep::SourceFrame,    {120, 120,   110, 110,   108,   110,   110}},
    {OfficeStep::SheetCount,     {122, 122,   112, 112,   110,   112,   112}},
    {OfficeStep::SheetAt,        {130, 130,   120, 120,   118,   116,   116}},
    {OfficeStep::EndRow,         {134, 134,   124, 124,   122,   118,   118}},
    {OfficeStep::EndColumn,      {136, 136,   126, 126,   124,   120,   120}},
    {OfficeStep::CellText,       {190, 190,   192, 192,   134,   122,   122}},
    {OfficeStep::Freeze,         {152, 204,   150, 206,     0,   134,   134}},
    {OfficeStep::Prepare,        {138, 138,   128, 128,     0,   124,   124}},
    {OfficeStep::FilledCells,    {  0,   0,     0,   0,   130,     0,     0}},
    {OfficeStep::SheetLimits,    {152, 204,   150, 206,     0,     0,     0}},
    {OfficeStep::SheetName,      {  0,   0,     0,   0,     0,   126,   126}},
    {OfficeStep::ColumnTexts,    {  0,   0,     0,   0,     0,     0,   128}},
    {OfficeStep::NewDocument,    {148, 200,   146, 202,   136,   130,   130}},
    {OfficeStep::PieceFrame,     {150, 202,   148, 204,   138,   132,   132}},
    {OfficeStep::PieceSheet,     {  0,   0,     0,   0,   140,     0,     0}},
    {OfficeStep::SetCellText,    {  0,   0,     0,   0,   142,     0,     0}},
    {OfficeStep::Range,          {152, 204,   150, 206,     0,     0,     0}},
    {OfficeStep::Select,         {154, 206,   152, 208,     0,     0,     0}},
    {OfficeStep::Copy,           {156, 208,   154, 210,     0,     0,     0}},
    {OfficeStep::PasteTarget,    {160, 212,   158, 214,     0,     0,     0}},
    {OfficeStep::Paste,          {160, 212,   158, 214,     0,     0,     0}},
    {OfficeStep::CopySheet,      {  0,   0,     0,   0,     0,   134,   134}},
    {OfficeStep::KeepRows,       {  0,   0,     0,   0,     0,     0,   136}},
    {OfficeStep::Save,           {176, 228,   174, 230,   158,   138,   138}},
    {OfficeStep::ClosePiece,     {178, 230,   176, 232,   160,   140,   140}},
    {OfficeStep::CloseSource,    {242, 242,   244, 244,   174,   150,   150}},
};
// clang-format on

// The statement number a failure of step reports under numbering; 0 for a step the table lacks.
constexpr int statementOf(Numbering numbering, OfficeStep step)
{
    for (const StatementRow& row : kStatements)
        if (row.step == step)
            return row.lines[int(numbering)];
    return 0;
}

static_assert(std::size(kStatements[0].lines) == int(Numbering::Values) + 1);

} // namespace slabwright::statements
