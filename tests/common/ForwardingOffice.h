/*
 * Wraps an owned Office and passes each call to it unchanged, sending every call through
 * forward(), which hands the operation's name and a type-erased callback to the virtual around()
 * hook. A subclass overrides around() to act before and after the inner call, or to throw instead
 * of making it. The default around() just runs the call. Return values travel back through a local
 * captured by reference, so around() never sees or alters them.
 */
#pragma once

#include "office/Office.h"

#include <functional>
#include <memory>

namespace slabwright::testing {

// Passes every operation on to another office; around() wraps each, so a subclass can time the
// operations or interfere with them.
class ForwardingOffice : public Office
{
public:
    // Takes ownership of the inner office. Every forwarded call dereferences it, so it must not be
    // null.
    explicit ForwardingOffice(std::unique_ptr<Office> inner) : m_inner(std::move(inner)) {}

    int openSource(const QString& path, bool selecting) override
    {
        return forward("openSource", [&] { return m_inner->openSource(path, selecting); });
    }
    void closeSource() override
    {
        forward("closeSource", [&] { m_inner->closeSource(); });
    }
    Sheet sheetAt(int index) override
    {
        return forward("sheetAt", [&] { return m_inner->sheetAt(index); });
    }
    MeasuredSheet measureSheet(int index, bool readA1) override
    {
        return forward("measureSheet", [&] { return m_inner->measureSheet(index, readA1); });
    }
    void readySheet(const Sheet& sheet, const PieceGrid& grid, const PieceGrid& cuts) override
    {
        forward("readySheet", [&] { m_inner->readySheet(sheet, grid, cuts); });
    }
    QList<FilledCell> filledCells(const Sheet& sheet, int endRow, int endColumn) override
    {
        return forward("filledCells", [&] { return m_inner->filledCells(sheet, endRow, endColumn); });
    }
    SheetLimits sheetLimits(const Sheet& sheet) override
    {
        return forward("sheetLimits", [&] { return m_inner->sheetLimits(sheet); });
    }
    QString sheetName(const Sheet& sheet) override
    {
        return forward("sheetName", [&] { return m_inner->sheetName(sheet); });
    }
    QStringList columnTexts(const Sheet& sheet, int column, int firstRow, int lastRow) override
    {
        return forward("columnTexts", [&] { return m_inner->columnTexts(sheet, column, firstRow, lastRow); });
    }
    void makeRangePiece(const Sheet& sheet, const QList<PiecePart>& parts, Piece& piece) override
    {
        forward("makeRangePiece", [&] { m_inner->makeRangePiece(sheet, parts, piece); });
    }
    void makeCellPiece(const QString& text, Piece& piece) override
    {
        forward("makeCellPiece", [&] { m_inner->makeCellPiece(text, piece); });
    }
    void makeSheetPiece(const Sheet& sheet, const QList<int>& keptRows, int lastRow, Piece& piece) override
    {
        forward("makeSheetPiece", [&] { m_inner->makeSheetPiece(sheet, keptRows, lastRow, piece); });
    }
    bool storePiece(const Piece& piece, const QString& path) override
    {
        return forward("storePiece", [&] { return m_inner->storePiece(piece, path); });
    }
    void closePiece(const Piece& piece) override
    {
        forward("closePiece", [&] { m_inner->closePiece(piece); });
    }

protected:
    // An override must run call exactly once for the operation to reach the inner office and for
    // forward() to fill in its result. If it skips the call, a value-returning operation yields a
    // value-initialised result.
    virtual void around(const char* operation, const std::function<void()>& call) { call(); }

private:
    // The void and value paths are chosen at compile time, because the result of a void call
    // cannot be stored in a variable.
    template <class F> auto forward(const char* operation, F&& call) -> decltype(call())
    {
        if constexpr (std::is_void_v<decltype(call())>) {
            around(operation, call);
        } else {
            // Value-initialised so the result is defined even if around() never runs the wrapper.
            // This requires each return type to be default-constructible.
            decltype(call()) result{};
            // The wrapper returns void to fit around()'s std::function<void()> signature. The real
            // result is written through the reference capture, and an exception from the inner
            // call passes through around() unless around() catches it.
            around(operation, [&] { result = call(); });
            return result;
        }
    }

    std::unique_ptr<Office> m_inner;
};

} // namespace slabwright::testing
