/*
 * Keeps the list of paths to split, one per top-level row, and lets the user remove, reorder and
 * drop them. A press makes the pressed row the carried row and sets the flag that marks the mouse
 * as held. Each move calls rowMoveStep, which swaps texts with the row under the pointer. A
 * release clears the flag. Removal and clearing reset m_dragRow so it never points to a deleted
 * item, and both are refused while the busy check says true. Drops accept only local files and
 * hand their paths on through pathsDropped.
 */
#include "gui/FileListWidget.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>

namespace slabwright {

FileListWidget::FileListWidget(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false); // rows move by exchanging texts, not by Qt's own row drag
    setAcceptDrops(true);
    setMouseTracking(true); // the pointer policy needs moves without a pressed button too
    viewport()->setAcceptDrops(true);
    header()->setStretchLastSection(false);
    // A long path keeps its file name in view; the whole path shows as the row's tool tip.
    setTextElideMode(Qt::ElideMiddle);
    // itemPressed comes from inside the base mousePressEvent, after m_rowDragActive is set; a
    // press on empty space leaves m_dragRow as it was.
    connect(this, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item) {
        viewport()->setCursor(m_rowMoveCursor);
        m_dragRow = item;
    });
}

void FileListWidget::appendPath(const QString& path)
{
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, path);
}

QStringList FileListWidget::paths() const
{
    QStringList result;
    for (int i = 0; i < topLevelItemCount(); ++i)
        result << topLevelItem(i)->text(0);
    return result;
}

bool FileListWidget::hasPath(const QString& path) const
{
    return paths().contains(path, Qt::CaseSensitive);
}

void FileListWidget::removeCurrentRow()
{
    if (busy() || topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return; // rows but none current: nothing to remove
    // Without this reset, rowMoveStep would later read the deleted item.
    if (item == m_dragRow)
        m_dragRow = nullptr;
    delete item;
}

void FileListWidget::clearRows()
{
    if (busy())
        return;
    // clear() deletes every item, so the carried row must be forgotten first.
    m_dragRow = nullptr;
    clear();
}

bool FileListWidget::viewportEvent(QEvent* event)
{
    // Whatever put a path in a row (and rows exchange their paths), its tool tip is the path.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Over empty space the base class handles the tool tip event.
        if (const QTreeWidgetItem* item = itemAt(help->pos())) {
            QToolTip::showText(help->globalPos(), item->text(0), viewport(), visualItemRect(item));
            return true;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

void FileListWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        removeCurrentRow();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FileListWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    removeCurrentRow();
    event->accept();
}

void FileListWidget::mousePressEvent(QMouseEvent* event)
{
    // Set for any press, even on empty space; rowMoveStep copes with a missing carried row.
    m_rowDragActive = true;
    QTreeWidget::mousePressEvent(event);
}

void FileListWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The carried row decides the selection while moving; Qt's own drag-select stays out.
    rowMoveStep(event->position().toPoint(), QCursor::pos().y());
    // While the button is held the base handler is skipped, so its drag-select cannot change the
    // selection the carried row set.
    if (!m_rowDragActive)
        QTreeWidget::mouseMoveEvent(event);
}

void FileListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_rowDragActive = false;
    viewport()->setCursor(Qt::ArrowCursor);
    QTreeWidget::mouseReleaseEvent(event);
}

void FileListWidget::rowMoveStep(const QPoint& pos, int screenY)
{
    emit pointerOverList();
    if (!m_rowDragActive)
        return;
    QTreeWidgetItem* hover = itemAt(pos);
    // Equal texts also cover hovering the carried row itself, so rows holding duplicate paths
    // never swap.
    if (!hover || !m_dragRow || indexOfTopLevelItem(m_dragRow) < 0 || hover->text(0) == m_dragRow->text(0))
        return;
    // Carrying "a" in row 0 over "b" in row 1 leaves row 0 with "b" and row 1 with "a"; row 1
    // becomes current and the new carried row.
    const QString carried = m_dragRow->text(0);
    m_dragRow->setText(0, hover->text(0));
    hover->setText(0, carried);
    setCurrentItem(hover);
    m_dragRow = hover;
    const int row = indexOfTopLevelItem(hover);
    // With the pointer above screen y 305, the row above is scrolled into view; at 365 or below,
    // the row below; in between, nothing scrolls.
    if (screenY < 305 && row >= 1)
        scrollToItem(topLevelItem(row - 1));
    else if (screenY >= 365 && row + 1 < topLevelItemCount())
        scrollToItem(topLevelItem(row + 1));
}

} // namespace slabwright

namespace slabwright {

QStringList FileListWidget::droppedPaths(const QMimeData* data)
{
    QStringList paths;
    // Null data or data without URLs gives an empty list.
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

bool FileListWidget::takeDrop(const QMimeData* data)
{
    const QStringList paths = droppedPaths(data);
    if (paths.isEmpty())
        return false;
    emit pathsDropped(paths);
    return true;
}

void FileListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Without accepting here and in dragMoveEvent, dropEvent would never be called.
    if (droppedPaths(event->mimeData()).isEmpty())
        event->ignore(); // shows that a drop is refused
    else
        event->acceptProposedAction();
}

void FileListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppedPaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void FileListWidget::dropEvent(QDropEvent* event)
{
    if (takeDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace slabwright
