/*
 * A list view whose drags carry the current entry under a private MIME type and are accepted only
 * back onto itself. Where the entry may land is asked of the main window through dragOver, and the
 * end of each drag is reported by dragEnded.
 */
#include "ui/TableListWidget.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMimeData>

namespace vorlanex {

namespace {
constexpr const char* kEntryMime = "application/x-vorlanex-table-entry";
}

TableListWidget::TableListWidget(QWidget* parent) : QListView(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int TableListWidget::currentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TableListWidget::setCurrentRow(int row) {
    if (model())
        setCurrentIndex(model()->index(row, 0));
}

int TableListWidget::count() const {
    return model() ? model()->rowCount() : 0;
}

void TableListWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    emit currentRowChanged(current.isValid() ? current.row() : -1);
}

// The supported actions are ignored; the drag always offers a move.
void TableListWidget::startDrag(Qt::DropActions) {
    const QModelIndex entry = currentIndex();
    if (!entry.isValid())
        return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(kEntryMime, entry.data(Qt::DisplayRole).toString().toUtf8());
    drag->setMimeData(data);
    drag->setPixmap(entry.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16));
    // exec blocks until the drop or cancel, so dragEnded follows every drag that started with a
    // current entry.
    drag->exec(Qt::MoveAction);
    emit dragEnded();
}

// Drags from other widgets, or without the entry format, are refused.
void TableListWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this && event->mimeData()->hasFormat(kEntryMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TableListWidget::dragMoveEvent(QDragMoveEvent* event) {
    // Starting false means an unconnected dragOver, or a drag from elsewhere, is refused.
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
    // The drop is taken as IgnoreAction, and the base view's drop handling, which would pass the
    // data to the model, never runs.
    event->accept();
}

}  // namespace vorlanex
