/*
 * Qt models over the loaded schema for the table list and the field grid, plus the combo editor
 * for the mask column. TableListModel reads the TZTDBSchema it refers to directly: its rows are
 * the schema's tables, shown only between LayOut and Clear, and ticks write each table's Export.
 * FieldGridModel shows one table's fields with their type texts, edits Export, ClearValue,
 * ReplacementValue and the table's FieldMasks, and signals fieldEdited. MaskDelegate commits the
 * chosen mask name through the grid model's setData.
 */
#include "ui/SchemaModels.h"

#include <QComboBox>
#include <algorithm>

#include "export/Masking.h"
#include "model/NameCompare.h"
#include "ui/Icons.h"

namespace vorlanex {

namespace {

Qt::CheckState tick(bool on) {
    return on ? Qt::Checked : Qt::Unchecked;
}

const QString kKeyFieldTip = QStringLiteral("Primary key field: not editable");

}  // namespace

TableListModel::TableListModel(TZTDBSchema& schema, QObject* parent)
    : QAbstractListModel(parent), m_schema(schema) {}

// Images are indexed by row to choose icons. The reset makes views read every row again.
void TableListModel::LayOut(std::vector<int> images) {
    beginResetModel();
    m_images = std::move(images);
    m_shown = true;
    endResetModel();
}

// Hides the rows without touching the schema.
void TableListModel::Clear() {
    beginResetModel();
    m_images.clear();
    m_shown = false;
    endResetModel();
}

// Returns null for any row outside the shown range, including every row while the list is hidden.
TZTTable* TableListModel::TableAt(int row) const {
    return row >= 0 && row < rowCount() ? m_schema.GetTable(row) : nullptr;
}

// Clears ReferencedOnly on every table and sends one dataChanged over the whole range. tickChanged
// is not emitted.
void TableListModel::TickAll(bool on) {
    for (int i = 0; i < rowCount(); ++i) {
        TableAt(i)->Export = on;
        TableAt(i)->ReferencedOnly = false;
    }
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

// Repaints every check box after Export has been changed outside this model.
void TableListModel::TicksChanged() {
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

void TableListModel::Move(int from, int to) {
    if (from == to || !TableAt(from) || !TableAt(to))
        return;
    // Qt names the place before which the row goes.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_schema.MoveTable(from, to);
    // The images move only when the list covers both rows; otherwise they stay where they are.
    if (static_cast<size_t>(std::max(from, to)) < m_images.size()) {
        const int image = m_images[static_cast<size_t>(from)];
        m_images.erase(m_images.begin() + from);
        m_images.insert(m_images.begin() + to, image);
    }
    endMoveRows();
}

int TableListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_shown ? 0 : m_schema.CountTables(kCountAll);
}

QVariant TableListModel::data(const QModelIndex& index, int role) const {
    const TZTTable* table = TableAt(index.row());
    if (!table)
        return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return QString::fromStdString(table->TableName);
        case Qt::CheckStateRole: {
            // Export is read while holding the schema's TickLock.
            const std::lock_guard lock(m_schema.TickLock());
            return tick(table->Export);
        }
        case Qt::DecorationRole: {
            const auto row = static_cast<size_t>(index.row());
            // A row with no image entry uses image 0.
            return icons::TableKind(row < m_images.size() ? m_images[row] : 0);
        }
        default:
            return {};
    }
}

Qt::ItemFlags TableListModel::flags(const QModelIndex& index) const {
    const TZTTable* table = TableAt(index.row());
    if (!table)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled |
                          Qt::ItemNeverHasChildren;
    // A grayed table stays selectable and checkable, but without ItemIsEnabled views show it
    // disabled and do not let the user change it.
    if (!table->Grayed)
        flags |= Qt::ItemIsEnabled;
    return flags;
}

bool TableListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TZTTable* table = TableAt(index.row());
    if (!table || role != Qt::CheckStateRole)
        return false;
    // Any state other than Checked, including partially checked, counts as unticked.
    const bool ticked = value.toInt() == Qt::Checked;
    // An unchanged tick returns true without emitting any signal.
    if (table->Export == ticked)
        return true;
    table->Export = ticked;
    // Ticked by hand, the table is copied by its own settings.
    table->ReferencedOnly = false;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // tickChanged follows dataChanged and carries the row and its new state.
    emit tickChanged(index.row(), ticked);
    return true;
}

FieldGridModel::FieldGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// The model keeps raw pointers to the fields and to the table, so they must outlive the display
// until the next Show or Clear. Each field's string is its Data Type text.
void FieldGridModel::Show(TZTTable& table, std::vector<std::pair<TZTField*, std::string>> fields) {
    beginResetModel();
    m_table = &table;
    m_fields = std::move(fields);
    endResetModel();
}

void FieldGridModel::Clear() {
    beginResetModel();
    m_table = nullptr;
    m_fields.clear();
    endResetModel();
}

TZTField* FieldGridModel::FieldAt(int row) const {
    return row >= 0 && row < rowCount() ? m_fields[static_cast<size_t>(row)].first : nullptr;
}

// Returns the method of the first entry whose name matches under SameName, or empty when there is
// no match or no table.
std::string FieldGridModel::MaskOf(const TZTField& field) const {
    if (!m_table)
        return {};
    for (const auto& [name, method] : m_table->FieldMasks) {
        if (SameName(name, field.FieldName))
            return method;
    }
    return {};
}

// For a key field only Mask is editable; Name and Data Type are never editable for any field.
bool FieldGridModel::Editable(int row, int column) const {
    const TZTField* field = FieldAt(row);
    // A key field keeps its values, unless it is masked: a masked key still joins.
    if (column == Mask)
        return field != nullptr;
    if (column != Export && column != ClearValue && column != Replacement)
        return false;
    return field && !field->PrimaryKey;
}

int FieldGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

int FieldGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FieldGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString kTitles[] = {QStringLiteral("Field Name"), QStringLiteral("Export"),
                                      QStringLiteral("Data Type"), QStringLiteral("Clear Value"),
                                      QStringLiteral("Replacement Value"), QStringLiteral("Mask")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return kTitles[section];
}

QVariant FieldGridModel::data(const QModelIndex& index, int role) const {
    const TZTField* field = FieldAt(index.row());
    if (!field)
        return {};
    const int column = index.column();
    const bool text = role == Qt::DisplayRole || role == Qt::EditRole;
    if (column == Name && (text || role == Qt::ToolTipRole)) {
        if (role == Qt::ToolTipRole)
            return field->PrimaryKey ? kKeyFieldTip : QString::fromStdString(field->FieldName);
        return QString::fromStdString(field->FieldName);
    }
    if (column == Name && role == Qt::DecorationRole)
        return icons::FieldKind(field->PrimaryKey ? 0 : 1);
    if (column == DataType && (text || role == Qt::ToolTipRole))
        return QString::fromStdString(m_fields[static_cast<size_t>(index.row())].second);
    if (column == Replacement && (text || role == Qt::ToolTipRole))
        return QString::fromStdString(field->ReplacementValue);
    if (column == Mask && (text || role == Qt::ToolTipRole))
        return QString::fromStdString(MaskOf(*field));
    if (role == Qt::CheckStateRole && column == Export)
        return tick(field->Export);
    if (role == Qt::CheckStateRole && column == ClearValue)
        return tick(field->ClearValue);
    return {};
}

Qt::ItemFlags FieldGridModel::flags(const QModelIndex& index) const {
    if (!FieldAt(index.row()))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (!Editable(index.row(), index.column()))
        return flags;
    // Replacement and Mask get an editor, while Export and Clear Value get a check box.
    return flags | (index.column() == Replacement || index.column() == Mask
                        ? Qt::ItemIsEditable
                        : Qt::ItemIsUserCheckable);
}

bool FieldGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TZTField* field = FieldAt(index.row());
    // The same Editable rule as in flags applies here, so even code cannot change a key field's
    // Export.
    if (!field || !Editable(index.row(), index.column()))
        return false;
    const int column = index.column();
    if (role == Qt::CheckStateRole && column == Export) {
        field->Export = value.toInt() == Qt::Checked;
    } else if (role == Qt::CheckStateRole && column == ClearValue) {
        field->ClearValue = value.toInt() == Qt::Checked;
    } else if (role == Qt::EditRole && column == Replacement) {
        // As entered, not trimmed.
        field->ReplacementValue = value.toString().toStdString();
    } else if (role == Qt::EditRole && column == Mask) {
        auto& masks = m_table->FieldMasks;
        // Every entry for the field is removed before the new one is added, so each field has at
        // most one mask, and an empty method simply removes it.
        std::erase_if(masks, [&](const auto& mask) { return SameName(mask.first, field->FieldName); });
        const std::string method = value.toString().toStdString();
        if (!method.empty())
            masks.emplace_back(field->FieldName, method);
    } else {
        return false;
    }
    // Reports the role that was used, check state or edit.
    emit dataChanged(index, index, {role});
    emit fieldEdited();
    return true;
}

QWidget* MaskDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("CMB_Mask"));
    // The empty first entry is the choice that removes a field's mask.
    box->addItem(QString());
    for (const MaskMethod method :
         {MaskMethod::KeepFormat, MaskMethod::Email, MaskMethod::Hash, MaskMethod::Name,
          MaskMethod::City, MaskMethod::Street, MaskMethod::ShiftDate})
        box->addItem(QString::fromUtf8(MaskMethodName(method).data(),
                                       static_cast<int>(MaskMethodName(method).size())));
    return box;
}

void MaskDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // A text not in the list makes findText return -1, which selects the empty entry.
    box->setCurrentIndex(std::max(box->findText(index.data(Qt::EditRole).toString()), 0));
}

void MaskDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    // The text goes through setData, which replaces or removes the field's mask.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

}  // namespace vorlanex
