#pragma once

// The statement numbers that the splitters' error reports name ("at line N"), by procedure and
// step. They are the numbers users have always seen in these reports: keep them as they are.
// Only Splitters.cpp includes this.

#include <QtGlobal>

namespace slabwright::statements {

struct OpenStatements
{
    int serviceManager, desktop, load, dispatcher, controller, frame, sheets, close;
};
struct SheetStatements
{
    int sheetAt, endRow, endColumn, cellText;
    // Readying the sheet before its first copy (the each-cell splitter: finding its filled cells).
    int prepare;
};
// The piece cycle of the band and block walks.
struct PieceStatements
{
    int newDocument, frame, range, select, copy, paste, deleteFile, save, close, progress;
};
struct WalkProcedure
{
    const char* location;
    OpenStatements open;
    SheetStatements sheet;
    PieceStatements piece;        // a used area larger than A1
    PieceStatements oneCellPiece; // A1 alone: the second copy of the walk
};

constexpr OpenStatements kBandOpen{.serviceManager = 110,
                                   .desktop = 112,
                                   .load = 114,
                                   .dispatcher = 116,
                                   .controller = 118,
                                   .frame = 120,
                                   .sheets = 122,
                                   .close = 242};
constexpr SheetStatements kBandSheet{
    .sheetAt = 130, .endRow = 134, .endColumn = 136, .cellText = 190, .prepare = 138};
constexpr PieceStatements kBandPiece{.newDocument = 148,
                                     .frame = 150,
                                     .range = 152,
                                     .select = 154,
                                     .copy = 156,
                                     .paste = 160,
                                     .deleteFile = 170,
                                     .save = 176,
                                     .close = 178,
                                     .progress = 184};
constexpr PieceStatements kBandOneCellPiece{.newDocument = 200,
                                            .frame = 202,
                                            .range = 204,
                                            .select = 206,
                                            .copy = 208,
                                            .paste = 212,
                                            .deleteFile = 222,
                                            .save = 228,
                                            .close = 230,
                                            .progress = 236};

// The row and column splitters are twins with the same statement numbers.
constexpr WalkProcedure kSplitFileByRow{"in Kerfmill2021/08/31.Calc.SplitFileByRow ", kBandOpen, kBandSheet,
                                        kBandPiece, kBandOneCellPiece};
constexpr WalkProcedure kSplitFileByColumn{"in Kerfmill2021/08/31.Calc.SplitFileByColumn ", kBandOpen,
                                           kBandSheet, kBandPiece, kBandOneCellPiece};

constexpr WalkProcedure kSplitFileByEveryXRowYCol{
    "in Kerfmill2021/08/31.Calc.SplitFileByEveryXRowYCol ",
    {.serviceManager = 100,
     .desktop = 102,
     .load = 104,
     .dispatcher = 106,
     .controller = 108,
     .frame = 110,
     .sheets = 112,
     .close = 244},
    {.sheetAt = 120, .endRow = 124, .endColumn = 126, .cellText = 192, .prepare = 128},
    {.newDocument = 146,
     .frame = 148,
     .range = 150,
     .select = 152,
     .copy = 154,
     .paste = 158,
     .deleteFile = 168,
     .save = 174,
     .close = 176,
     .progress = 182},
    {.newDocument = 202,
     .frame = 204,
     .range = 206,
     .select = 208,
     .copy = 210,
     .paste = 214,
     .deleteFile = 224,
     .save = 230,
     .close = 232,
     .progress = 238}};

struct EachCellProcedure
{
    const char* location;
    OpenStatements open;
    SheetStatements sheet;
    int newDocument, frame, pieceSheet, setText, deleteFile, save, close, progress;
};

// The each-cell splitter keeps no controller; what each cell shows is read in bulk with the cells
// that hold something, at its readying line.
constexpr EachCellProcedure kSplitFileByEachCell{
    .location = "in Kerfmill2021/08/31.Calc.SplitFileByEachCell ",
    .open = {.serviceManager = 100,
             .desktop = 102,
             .load = 104,
             .dispatcher = 106,
             .controller = 0,
             .frame = 108,
             .sheets = 110,
             .close = 174},
    .sheet = {.sheetAt = 118, .endRow = 122, .endColumn = 124, .cellText = 134, .prepare = 130},
    .newDocument = 136,
    .frame = 138,
    .pieceSheet = 140,
    .setText = 142,
    .deleteFile = 152,
    .save = 158,
    .close = 160,
    .progress = 166};

// The splitters that store whole sheets (each sheet, or each sheet's rows of one key value).
struct WholeSheetProcedure
{
    const char* location;
    OpenStatements open;
    SheetStatements sheet;
    int sheetName, keyColumn, newDocument, frame, copySheet, keepRows, save, close, progress;
};

constexpr OpenStatements kWholeSheetOpen{.serviceManager = 100,
                                         .desktop = 102,
                                         .load = 104,
                                         .dispatcher = 106,
                                         .controller = 108,
                                         .frame = 110,
                                         .sheets = 112,
                                         .close = 150};
constexpr SheetStatements kWholeSheetSheet{
    .sheetAt = 116, .endRow = 118, .endColumn = 120, .cellText = 122, .prepare = 124};

constexpr WholeSheetProcedure kSplitFileBySheet{.location = "in Kerfmill2021/08/31.Calc.SplitFileBySheet ",
                                                .open = kWholeSheetOpen,
                                                .sheet = kWholeSheetSheet,
                                                .sheetName = 126,
                                                .keyColumn = 0,
                                                .newDocument = 130,
                                                .frame = 132,
                                                .copySheet = 134,
                                                .keepRows = 0,
                                                .save = 138,
                                                .close = 140,
                                                .progress = 142};
constexpr WholeSheetProcedure kSplitFileByValue{.location = "in Kerfmill2021/08/31.Calc.SplitFileByValue ",
                                                .open = kWholeSheetOpen,
                                                .sheet = kWholeSheetSheet,
                                                .sheetName = 126,
                                                .keyColumn = 128,
                                                .newDocument = 130,
                                                .frame = 132,
                                                .copySheet = 134,
                                                .keepRows = 136,
                                                .save = 138,
                                                .close = 140,
                                                .progress = 142};

} // namespace slabwright::statements
