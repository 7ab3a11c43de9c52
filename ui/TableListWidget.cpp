#include "ui/TableListWidget.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace vorlanex {

namespace {
constexpr const char* kEntryMime = "application/x-vorlanex-table-entry";
}

TableListWidget::TableListWidget(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TableListWidget::startDrag(Qt::DropActions) {
    QListWidgetItem* item = currentItem();
    if (!item)
        return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(kEntryMime, item->text().toUtf8());
    drag->setMimeData(data);
    drag->setPixmap(item->icon().pixmap(16, 16));
    drag->exec(Qt::MoveAction);
    emit dragEnded();
}

void TableListWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this && event->mimeData()->hasFormat(kEntryMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TableListWidget::dragMoveEvent(QDragMoveEvent* event) {
    bool accepted = false;
    if (event->source() == this)
        emit dragOver(event->position().toPoint(), &accepted);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TableListWidget::dropEvent(QDropEvent* event) {
    // The main window moves the entry when the drag ends; the list moves nothing itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

}  // namespace vorlanex
