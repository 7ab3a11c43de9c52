// The table list and the field grid: both kept in step with the schema.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <exception>

#include "db/CatalogReader.h"
#include "export/ErrorLog.h"
#include "export/TargetCheck.h"
#include "model/CatalogSchema.h"
#include "model/NameCompare.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/Prompts.h"
#include "ui/Scopes.h"
#include "ui/TableListWidget.h"

namespace vorlanex {

namespace {

constexpr int kColumnName = 0;
constexpr int kColumnExport = 1;
constexpr int kColumnType = 2;
constexpr int kColumnClear = 3;
constexpr int kColumnReplacement = 4;
// The tick an entry had when the program last set it, to tell the user's tick changes from
// other changes of the entry.
constexpr int kTickRole = Qt::UserRole + 1;

Qt::CheckState tick(bool on) {
    return on ? Qt::Checked : Qt::Unchecked;
}

}  // namespace

void TFRM_Main::wireControls() {
    connect(m_connFrom, &QPushButton::clicked, this,
            [this] { command([this] { BTN_ConnExportFromClick(); }); });
    connect(m_connTo, &QPushButton::clicked, this,
            [this] { command([this] { BTN_ConnExportToClick(); }); });
    connect(m_odbc, &QRadioButton::toggled, this, [this](bool on) {
        if (on && m_fillingControls == 0)
            command([this] { RB_ODBCClick(); });
    });
    connect(m_file, &QRadioButton::toggled, this, [this](bool on) {
        if (on && m_fillingControls == 0)
            command([this] { RB_FileClick(); });
    });
    connect(m_fileButton, &QAction::triggered, this,
            [this] { command([this] { EDT_FilePropertiesButtonClick(); }); });
    for (QCheckBox* box : {m_systemTables, m_views, m_systemViews, m_synonyms}) {
        connect(box, &QCheckBox::toggled, this, [this] {
            if (m_fillingControls == 0)
                command([this] { TLB_RefreshClick(); });
        });
    }
    connect(m_checkAll, &QCheckBox::toggled, this, [this] {
        if (m_fillingControls == 0)
            command([this] { CHK_TablesPropertiesChange(); });
    });
    connect(m_moveUp, &QPushButton::clicked, this,
            [this] { command([this] { BTN_MoveUpClick(); }); });
    connect(m_moveDown, &QPushButton::clicked, this,
            [this] { command([this] { BTN_MoveDownClick(); }); });
    connect(m_tables, &QListWidget::currentRowChanged, this, [this] {
        if (m_fillingControls == 0)
            command([this] { CBL_TablesClick(); });
    });
    connect(m_tables, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_fillingControls == 0 && item->checkState() != item->data(kTickRole).value<int>())
            command([this, item] { CBL_TablesClickCheck(item); });
    });
    connect(m_tables, &TableListWidget::dragOver, this,
            [this](const QPoint& point, bool* accepted) { *accepted = CBL_TablesDragOver(point); });
    connect(m_tables, &TableListWidget::dragEnded, this,
            [this] { command([this] { CBL_TablesEndDrag(); }); });
    connect(m_fields, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_fillingControls == 0)
            command([this, item, column] { fieldCellChanged(item, column); });
    });
}

void TFRM_Main::TLB_RefreshClick() {
    RefreshTableList(false);
}

void TFRM_Main::addTableEntry(const std::string& name, int image, bool ticked, bool grayed) {
    auto* item = new QListWidgetItem(icons::TableKind(image), QString::fromStdString(name));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled;
    if (!grayed)
        flags |= Qt::ItemIsEnabled;
    item->setFlags(flags);
    item->setCheckState(tick(ticked));
    item->setData(kTickRole, static_cast<int>(tick(ticked)));
    m_tables->addItem(item);
}

void TFRM_Main::RefreshTableList(bool keep) {
    if (!m_source->Connected() || (m_odbc->isChecked() && !m_target->Connected()))
        return;
    BusyCursor busy;
    CollectSettings(m_connInfo, m_miscOptions);
    TTableInfoArray catalog;
    db::GetTableInfo(*m_source, m_miscOptions, m_connInfo.SourceEngine, catalog);

    const ProgramChange programChange(m_fillingControls);
    m_checkAll->setChecked(false);
    if (!keep)
        m_schema.ClearTables();
    clearFieldGrid();
    m_tables->setUpdatesEnabled(false);
    m_tables->clear();
    if (keep) {
        for (int i = 0; i < m_schema.CountTables(kCountAll); ++i) {
            const TZTTable* table = m_schema.GetTable(i);
            addTableEntry(table->TableName, FindTableImageIndex(catalog, table->TableName),
                          table->Export, table->Grayed);
        }
    } else {
        BuildSchemaFromCatalog(catalog, {}, /*oneTablePerName=*/false, m_schema);
        for (const auto& entry : catalog)
            addTableEntry(entry.Name, entry.ImageIndex, false, false);
    }
    m_tables->setUpdatesEnabled(true);
    UpdateStatusBar();
}

void TFRM_Main::clearFieldGrid() {
    const ProgramChange change(m_fillingControls);
    m_fields->clear();
}

void TFRM_Main::reportCatalogError(const std::string& routine, const std::string& message) {
    // Logged without counting, and shown.
    try {
        TErrorLog(m_options.ProgramFolder, m_options.Locale)
            .LogError(nullptr, routine, message, "");
    } catch (const std::exception&) {
        // The message box below still tells the user.
    }
    m_options.Prompts->ShowMessage(this, QString::fromStdString(message), MessageKind::Error);
}

void TFRM_Main::LoadTableFields(TZTTable* table, bool show) {
    clearFieldGrid();
    if (!table)
        return;
    BusyCursor busy;
    db::LoadFieldsOptions options;
    options.ReadPrimaryKeys = show;
    options.ReportError = [this](const std::string& routine, const std::string& message) {
        reportCatalogError(routine, message);
    };
    const TFieldTypeInfoArr columns =
        db::LoadTableFields(*m_source, *table, m_connInfo, m_primaryKeys, options);
    if (!show)
        return;

    const ProgramChange programChange(m_fillingControls);
    m_fields->setUpdatesEnabled(false);
    std::vector<std::string> shown;
    for (const auto& column : columns) {
        bool known = false;
        for (const auto& name : shown)
            known = known || SameName(name, column.Name);
        if (known)
            continue;
        shown.push_back(column.Name);
        const TZTField* field = table->FindField(column.Name);
        if (!field)
            continue;
        auto* row = new QTreeWidgetItem(m_fields);
        row->setText(kColumnName, QString::fromStdString(field->FieldName));
        row->setText(kColumnType, QString::fromStdString(
                                      std::string(GetFieldTypeName(field->FieldName, columns))));
        row->setText(kColumnReplacement, QString::fromStdString(field->ReplacementValue));
        row->setIcon(kColumnName, icons::FieldKind(field->PrimaryKey ? 0 : 1));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!field->PrimaryKey)
            flags |= Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
        row->setFlags(flags);
        row->setCheckState(kColumnExport, tick(field->Export));
        row->setCheckState(kColumnClear, tick(field->ClearValue));
        if (field->PrimaryKey)
            row->setToolTip(kColumnName, QStringLiteral("Primary key field: not editable"));
    }
    m_fields->resizeColumnToContents(kColumnName);
    m_fields->setUpdatesEnabled(true);
}

TZTTable* TFRM_Main::selectedTable() const {
    const QListWidgetItem* item = m_tables->currentItem();
    return item ? m_schema.FindTable(item->text().toStdString()) : nullptr;
}

void TFRM_Main::ShowSelectedTable() {
    if (!m_source->Connected() || (m_odbc->isChecked() && !m_target->Connected()))
        return;
    const QListWidgetItem* item = m_tables->currentItem();
    if (!item)
        return;
    if (item->checkState() == Qt::Checked)
        LoadTableFields(m_schema.FindTable(item->text().toStdString()), true);
    else
        clearFieldGrid();
}

void TFRM_Main::CBL_TablesClick() {
    ShowSelectedTable();
}

void TFRM_Main::CBL_TablesClickCheck(QListWidgetItem* item) {
    const bool ticked = item->checkState() == Qt::Checked;
    item->setData(kTickRole, static_cast<int>(tick(ticked)));
    if (TZTTable* table = m_schema.FindTable(item->text().toStdString())) {
        table->Export = ticked;
        if (ticked) {
            // The grid shows the ticked entry's fields; make it the selected one.
            {
                const ProgramChange change(m_fillingControls);
                m_tables->setCurrentItem(item);
            }
            LoadTableFields(table, true);
        } else {
            clearFieldGrid();
        }
    }
    UpdateStatusBar();
}

void TFRM_Main::CHK_TablesPropertiesChange() {
    BusyCursor busy;
    const bool on = m_checkAll->isChecked();
    {
        const ProgramChange change(m_fillingControls);
        for (int i = 0; i < m_tables->count(); ++i) {
            QListWidgetItem* item = m_tables->item(i);
            item->setCheckState(tick(on));
            item->setData(kTickRole, static_cast<int>(tick(on)));
            if (TZTTable* table = m_schema.FindTable(item->text().toStdString()))
                table->Export = on;
        }
    }
    UpdateStatusBar();
}

TZTField* TFRM_Main::focusedField() const {
    const TZTTable* table = selectedTable();
    const QTreeWidgetItem* row = m_fields->currentItem();
    return table && row ? table->FindField(row->text(kColumnName).toStdString()) : nullptr;
}

void TFRM_Main::fieldCellChanged(QTreeWidgetItem* item, int column) {
    TZTTable* table = selectedTable();
    if (!table)
        return;
    TZTField* field = table->FindField(item->text(kColumnName).toStdString());
    switch (column) {
        case kColumnExport:
            if (field)
                field->Export = item->checkState(kColumnExport) == Qt::Checked;
            break;
        case kColumnClear:
            if (field)
                field->ClearValue = item->checkState(kColumnClear) == Qt::Checked;
            break;
        case kColumnReplacement:
            // As entered, not trimmed.
            if (field)
                field->ReplacementValue = item->text(kColumnReplacement).toStdString();
            break;
        default:
            return;
    }
    m_modified = true;
}

bool TFRM_Main::LV_FieldsEditing(int row, int column) const {
    if (column == kColumnType || column == kColumnName)
        return false;
    const TZTTable* table = selectedTable();
    const QTreeWidgetItem* item = m_fields->topLevelItem(row);
    if (!table || !item)
        return true;
    const TZTField* field = table->FindField(item->text(kColumnName).toStdString());
    return !(field && field->PrimaryKey);
}

void TFRM_Main::moveSelectedTable(int newIndex) {
    const int selected = m_tables->currentRow();
    TZTTable* table = selectedTable();
    if (!table)
        return;
    m_schema.MoveTable(table->Position, newIndex);
    const ProgramChange change(m_fillingControls);
    QListWidgetItem* item = m_tables->takeItem(selected);
    m_tables->insertItem(newIndex, item);
    m_tables->setCurrentItem(item);
}

void TFRM_Main::BTN_MoveUpClick() {
    const int selected = m_tables->currentRow();
    if (selected > 0)
        moveSelectedTable(selected - 1);
}

void TFRM_Main::BTN_MoveDownClick() {
    const int selected = m_tables->currentRow();
    if (selected >= 0 && selected < m_tables->count() - 1)
        moveSelectedTable(selected + 1);
}

bool TFRM_Main::CBL_TablesDragOver(const QPoint& point) {
    const QListWidgetItem* target = m_tables->itemAt(point);
    if (target && target != m_tables->currentItem()) {
        m_dropIndex = m_tables->row(target);
        return true;
    }
    m_dropIndex = -1;
    return false;
}

void TFRM_Main::CBL_TablesEndDrag() {
    if (m_dropIndex != -1 && m_tables->currentItem())
        moveSelectedTable(m_dropIndex);
    m_dropIndex = -1;
}

void TFRM_Main::BTN_CheckTargetClick() {
    runCheck({});
}

void TFRM_Main::BTN_CreateMissingClick() {
    const int missing = m_check ? m_check->MissingTables() : 0;
    if (!m_options.Prompts->AskYesNo(this,
                                     QString::fromLatin1(kCreateMissingQuestion).arg(missing)))
        return;
    CheckOptions options;
    options.CreateMissingTables = true;
    runCheck(options);
}

void TFRM_Main::runCheck(const CheckOptions& options) {
    if (IsRunning())
        return;
    if (!m_source->Connected() || !m_odbc->isChecked() || !m_target->Connected()) {
        m_options.Prompts->ShowMessage(this, QString::fromLatin1(kCheckNeedsTarget),
                                       MessageKind::Information);
        return;
    }
    CollectSettings(m_connInfo, m_miscOptions);
    CheckReport report;
    {
        BusyCursor busy;
        report = CheckTarget(*m_source, *m_target, m_schema, m_connInfo, m_miscOptions, options);
    }
    if (!m_check) {
        m_check = new TFRM_Check(this);
        connect(m_check, &TFRM_Check::CreateMissingRequested, this,
                [this] { command([this] { BTN_CreateMissingClick(); }); });
    }
    m_check->ShowReport(report);
}

}  // namespace vorlanex
