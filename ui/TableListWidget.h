#pragma once

#include <QListView>

namespace vorlanex {

// The table list: a check list whose entries the user drags into a new order. It leaves the
// decisions to the main window: whether the entry under the pointer takes the drop, and what
// the end of a drag does.
class TableListWidget : public QListView {
    Q_OBJECT
public:
    explicit TableListWidget(QWidget* parent = nullptr);

    // The row of the current entry, or -1.
    int currentRow() const;
    void setCurrentRow(int row);
    int count() const;

signals:
    // Asks whether the entry under the point accepts a drop; the answer is set in accepted.
    void dragOver(const QPoint& point, bool* accepted);
    // The drag ended, dropped or not.
    void dragEnded();
    // The current entry changed, by the user or the program.
    void currentRowChanged(int row);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace vorlanex
