#pragma once

#include <QCursor>
#include <QTreeWidget>

#include <functional>

namespace slabwright {

// The list of files to split: one path per row. Delete and a double-click remove the current
// row, and a row's path can be carried up and down with the mouse; rows exchange their texts as
// the carried path passes over them.
class FileListWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit FileListWidget(QWidget* parent = nullptr);

    void appendPath(const QString& path);
    QStringList paths() const;
    bool hasPath(const QString& path) const;

    // While busy, rows cannot be removed or cleared.
    void setBusyCheck(std::function<bool()> isBusy) { m_isBusy = std::move(isBusy); }
    void setRowMoveCursor(const QCursor& cursor) { m_rowMoveCursor = cursor; }

    void removeCurrentRow();
    void clearRows();

    // One step of carrying a row: the mouse at pos (viewport coordinates), screenY pixels from
    // the top of the screen.
    void rowMoveStep(const QPoint& pos, int screenY);
    bool rowMoveActive() const { return m_rowDragActive; }

    // Takes a drop: the local files and folders it carries, in order, go to pathsDropped().
    // False (nothing taken) for anything that carries no local file.
    bool takeDrop(const QMimeData* data);
    static QStringList droppedPaths(const QMimeData* data);

signals:
    void pointerOverList();
    void pathsDropped(const QStringList& paths);

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool busy() const { return m_isBusy && m_isBusy(); }

    std::function<bool()> m_isBusy;
    QCursor m_rowMoveCursor;
    bool m_rowDragActive = false;
    QTreeWidgetItem* m_dragRow = nullptr;
};

} // namespace slabwright
