#pragma once

#include <QListWidget>

namespace vorlanex {

// The table list: a check list whose entries the user drags into a new order. It leaves the
// decisions to the main window: whether the entry under the pointer takes the drop, and what
// the end of a drag does.
class TableListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit TableListWidget(QWidget* parent = nullptr);

signals:
    // Asks whether the entry under the point accepts a drop; the answer is set in accepted.
    void dragOver(const QPoint& point, bool* accepted);
    // The drag ended, dropped or not.
    void dragEnded();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace vorlanex
