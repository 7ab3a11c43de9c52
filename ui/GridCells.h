#pragma once

#include <QString>
#include <QTableWidgetItem>

namespace vorlanex {

// A cell of the result grids beside the window (summary, check, verdicts): read-only,
// selectable, a number to the right.
inline QTableWidgetItem* ReadOnlyCell(const QString& text, bool number = false) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return item;
}

}  // namespace vorlanex
