#pragma once

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

#include "model/SchemaModel.h"

namespace vorlanex {

// The table list over the schema: one row per table in the export order, ticked where the
// table is exported, disabled where it is grayed. Ticks and moves change the schema itself; the
// list shows the schema's tables from the moment they are laid out until it is cleared.
class TableListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TableListModel(TZTDBSchema& schema, QObject* parent = nullptr);

    // Shows the schema's tables, each with the catalog's image for its kind (by the table's
    // position; a missing one shows the first image).
    void LayOut(std::vector<int> images);
    // Shows nothing; the schema keeps its tables.
    void Clear();
    bool Shown() const noexcept { return m_shown; }
    TZTTable* TableAt(int row) const;
    // Ticks or unticks every table.
    void TickAll(bool on);
    // The ticks changed in the selection itself (a run that followed foreign keys ticked tables).
    void TicksChanged();
    // Moves the table at from to the place to, in the schema and in the list.
    void Move(int from, int to);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // The user ticked or unticked the table of the row.
    void tickChanged(int row, bool ticked);

private:
    TZTDBSchema& m_schema;
    std::vector<int> m_images;
    bool m_shown = false;
};

// The field grid of one table: its fields with their export settings. A key field is shown but
// takes no edit; the others take a tick for Export and Clear Value and text for Replacement
// Value, straight into the field.
class FieldGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Export, DataType, ClearValue, Replacement, Mask, ColumnCount };

    explicit FieldGridModel(QObject* parent = nullptr);

    // Shows the fields of the table, each with the type name the catalog gives it, in the order
    // given.
    void Show(TZTTable& table, std::vector<std::pair<TZTField*, std::string>> fields);
    void Clear();
    TZTField* FieldAt(int row) const;
    // The field's mask method ("keep-format", ...), or empty.
    std::string MaskOf(const TZTField& field) const;
    // Whether the cell takes an edit (a tick or text) from the user.
    bool Editable(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // The user changed a field's settings.
    void fieldEdited();

private:
    TZTTable* m_table = nullptr;
    std::vector<std::pair<TZTField*, std::string>> m_fields;
};

// The Mask column's editor: a choice of none and the mask methods.
class MaskDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

}  // namespace vorlanex
