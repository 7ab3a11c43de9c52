// The table list and the field grid: both kept in step with the schema.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <set>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <algorithm>
#include <exception>

#include "db/CatalogReader.h"
#include "db/EngineDetection.h"
#include "export/ErrorLog.h"
#include "export/KeyOrder.h"
#include "export/RowSubset.h"
#include "export/SqlText.h"
#include "export/TargetCheck.h"
#include "export/Verify.h"
#include "model/CatalogSchema.h"
#include "model/NameCompare.h"
#include "storage/SettingsFile.h"
#include "ui/CreateTablesDialog.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/Prompts.h"
#include "ui/SchemaModels.h"
#include "ui/Scopes.h"
#include "ui/TableListWidget.h"
#include "ui/VerifyDialog.h"

namespace vorlanex {

// Each widget signal runs its handler through command(). The toggles and the row change are
// skipped while m_fillingControls is nonzero, so a change the program makes inside a ProgramChange
// scope runs no handler.
void TFRM_Main::wireControls() {
    connect(m_connFrom, &QPushButton::clicked, this,
            [this] { command([this] { BTN_ConnExportFromClick(); }); });
    connect(m_connTo, &QPushButton::clicked, this,
            [this] { command([this] { BTN_ConnExportToClick(); }); });
    // Switching radio buttons emits toggled on both buttons; only the one turned on acts, so one
    // switch runs one handler.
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
    // Any of the four catalog filters rereads the list with keep false, so the schema is rebuilt
    // and earlier ticks and order are lost.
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
    connect(m_tables, &TableListWidget::currentRowChanged, this, [this] {
        if (m_fillingControls == 0)
            command([this] { CBL_TablesClick(); });
    });
    // The row and the tick state are captured by copy, so the handler sees the values the signal
    // carried.
    connect(m_tableModel, &TableListModel::tickChanged, this, [this](int row, bool ticked) {
        command([=, this] { CBL_TablesClickCheck(row, ticked); });
    });
    // This runs outside command() because the widget needs the answer at once; the chosen row
    // waits in m_dropIndex until dragEnded.
    connect(m_tables, &TableListWidget::dragOver, this,
            [this](const QPoint& point, bool* accepted) { *accepted = CBL_TablesDragOver(point); });
    connect(m_tables, &TableListWidget::dragEnded, this,
            [this] { command([this] { CBL_TablesEndDrag(); }); });
    connect(m_fieldModel, &FieldGridModel::fieldEdited, this, [this] { m_modified = true; });
}

void TFRM_Main::TLB_RefreshClick() {
    RefreshTableList(false);
}

// Nothing changes unless the source is connected and, when ODBC output is chosen, the target is
// too. With keep true, m_schema stays as the user arranged it and only each table's image is
// looked up again by name in the fresh catalog. Otherwise the schema is rebuilt from the catalog.
// Either way, images holds one entry per row, in the order handed to LayOut.
void TFRM_Main::RefreshTableList(bool keep) {
    if (!m_source->Connected() || (m_odbc->isChecked() && !m_target->Connected()))
        return;
    BusyCursor busy;
    // The settings are read from the controls first, so the catalog read uses the options now
    // shown, such as system tables or views.
    CollectSettings(m_connInfo, m_miscOptions);
    TTableInfoArray catalog;
    db::GetTableInfo(*m_source, m_miscOptions, m_connInfo.SourceEngine, catalog);

    {
        // Inside ProgramChange, unticking check-all does not run CHK_TablesPropertiesChange, which
        // would untick every entry of the kept schema.
        const ProgramChange programChange(m_fillingControls);
        m_checkAll->setChecked(false);
    }
    m_tableModel->Clear();
    clearFieldGrid();
    std::vector<int> images;
    if (keep) {
        // One image per kept table, in schema order, so the count matches CountTables(kCountAll).
        for (int i = 0; i < m_schema.CountTables(kCountAll); ++i)
            images.push_back(FindTableImageIndex(catalog, m_schema.GetTable(i)->TableName));
    } else {
        m_schema.ClearTables();
        BuildSchemaFromCatalog(catalog, {}, /*oneTablePerName=*/false, m_schema);
        for (const auto& entry : catalog)
            images.push_back(entry.ImageIndex);
    }
    m_tableModel->LayOut(std::move(images));
    UpdateStatusBar();
}

// m_filterTable is cleared with the grid, so Count Rows and the filter box stop pointing at a
// table that is no longer shown.
void TFRM_Main::clearFieldGrid() {
    m_fieldModel->Clear();
    m_filterTable = nullptr;
    m_rowFilter->clear();
    m_rowFilter->setEnabled(false);
    m_countRows->setEnabled(false);
    m_dependents->setChecked(false);
    m_dependents->setEnabled(false);
    m_rowCount->clear();
}

// With no subset needed, a filter "a = 1" on table T gives SELECT COUNT(*) FROM T, quoted for the
// source engine, followed by WHERE (a = 1). With no filter, the WHERE clause is left out.
void TFRM_Main::BTN_CountRowsClick() {
    if (!m_filterTable || !m_source->Connected())
        return;
    m_rowCount->clear();
    const std::string& condition = m_filterTable->RowFilter;
    if (!IsBlank(condition)) {
        // A filter that is not one condition is reported, and no query is sent.
        if (const auto fault = RowFilterFault(condition)) {
            showError(QString::fromStdString("The row filter is not one condition: " + *fault +
                                             "."));
            return;
        }
    }
    BusyCursor busy;
    // A table whose rows depend on other tables' counts those the run would copy.
    std::string where = IsBlank(condition) ? std::string() : "(" + condition + ")";
    // When a subset plan applies and this table is exported or keys are followed, the plan's
    // clause for this table replaces the clause built from the filter alone.
    if (SubsetNeeded(m_schema, m_followKeys->isChecked()) &&
        (m_filterTable->Export || m_followKeys->isChecked())) {
        const TRowSubset subset = TRowSubset::Plan(*m_source, m_connInfo.SourceEngine, m_schema,
                                                   m_followKeys->isChecked());
        where = subset.Where(*m_filterTable);
    }
    auto query = m_source->CreateQuery();
    query->SetSQL("SELECT COUNT(*) FROM " +
                  QuoteName(m_filterTable->TableName, m_connInfo.SourceEngine) +
                  (where.empty() ? std::string() : " WHERE " + where));
    query->Open();
    // An empty result counts as zero rows.
    const std::int64_t rows = query->Eof() ? 0 : query->AsInteger(0);
    query->Close();
    // %L1 groups digits by the locale, so 12345 shows as "12,345 rows" in an English locale.
    m_rowCount->setText(QStringLiteral("%L1 rows").arg(static_cast<qlonglong>(rows)));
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

// The grid is always cleared first, and a null table leaves it empty. With show false the fields
// are still loaded through db::LoadTableFields, without reading primary keys, and nothing is
// displayed.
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

    // Columns are shown in catalog order. A column whose name matches an earlier one under
    // SameName, or one the table has no field for, is skipped. Each shown field is paired with its
    // type name.
    std::vector<std::pair<TZTField*, std::string>> shown;
    for (const auto& column : columns) {
        const bool known = std::any_of(shown.begin(), shown.end(), [&](const auto& entry) {
            return SameName(entry.first->FieldName, column.Name);
        });
        TZTField* field = known ? nullptr : table->FindField(column.Name);
        if (field)
            shown.emplace_back(field, std::string(GetFieldTypeName(field->FieldName, columns)));
    }
    m_fieldModel->Show(*table, std::move(shown));
    fitFieldColumns();
    // Only a table whose fields are on show becomes the filter target, and only then are the
    // filter, the count and the dependents box enabled.
    m_filterTable = table;
    m_rowFilter->setText(QString::fromStdString(table->RowFilter));
    m_rowFilter->setEnabled(true);
    m_countRows->setEnabled(true);
    m_dependents->setChecked(table->Dependents);
    m_dependents->setEnabled(true);
}

TZTTable* TFRM_Main::selectedTable() const {
    return m_tableModel->TableAt(m_tables->currentRow());
}

// This uses the same connection gate as RefreshTableList. An unticked table shows an empty grid
// instead of its fields.
void TFRM_Main::ShowSelectedTable() {
    if (!m_source->Connected() || (m_odbc->isChecked() && !m_target->Connected()))
        return;
    TZTTable* table = selectedTable();
    if (!table)
        return;
    if (table->Export)
        LoadTableFields(table, true);
    else
        clearFieldGrid();
}

void TFRM_Main::CBL_TablesClick() {
    ShowSelectedTable();
}

// The current row is set inside ProgramChange, so the currentRowChanged handler does not load the
// same fields a second time; LoadTableFields below does it once.
void TFRM_Main::CBL_TablesClickCheck(int row, bool ticked) {
    if (TZTTable* table = m_tableModel->TableAt(row)) {
        if (ticked) {
            // The grid shows the ticked entry's fields; make it the selected one.
            {
                const ProgramChange change(m_fillingControls);
                m_tables->setCurrentRow(row);
            }
            LoadTableFields(table, true);
        } else {
            clearFieldGrid();
        }
    }
    UpdateStatusBar();
}

// The status bar is refreshed because the ticked count changes with every entry.
void TFRM_Main::CHK_TablesPropertiesChange() {
    m_tableModel->TickAll(m_checkAll->isChecked());
    UpdateStatusBar();
}

TZTField* TFRM_Main::focusedField() const {
    return m_fieldModel->FieldAt(m_fields->currentIndex().row());
}

// Name and DataType are never edited in place. For the other columns, the model's Editable decides
// for rows that hold a field.
bool TFRM_Main::LV_FieldsEditing(int row, int column) const {
    if (column == FieldGridModel::DataType || column == FieldGridModel::Name)
        return false;
    return !m_fieldModel->FieldAt(row) || m_fieldModel->Editable(row, column);
}

void TFRM_Main::moveSelectedTable(int newIndex) {
    // The current entry moves with its row.
    m_tableModel->Move(m_tables->currentRow(), newIndex);
}

// The ticked tables after the tables their foreign keys refer to; a cycle is named.
void TFRM_Main::POP_OrderByKeysClick() {
    // OrderByForeignKeys reorders m_schema and reports each move, so the list rows follow the same
    // moves. Each cycle it returns is shown in its own message. The settings are marked modified
    // even when nothing moved.
    if (!m_source->Connected())
        return;
    BusyCursor busy;
    const std::vector<std::string> cycles = OrderByForeignKeys(
        *m_source, m_connInfo.SourceEngine, m_schema,
        [this](int from, int to) { m_tableModel->Move(from, to); });
    m_modified = true;
    for (const std::string& cycle : cycles)
        m_options.Prompts->ShowMessage(this, QString::fromStdString(cycle + "."),
                                       MessageKind::Information);
}

// The five widths at ease add up to 348. The width of the Replacement Value title is kept free
// beside them.
void TFRM_Main::fitFieldColumns() {
    // The widths at ease; narrower, each gives way alike down to a floor that still shows a
    // tick box or a few letters and an ellipsis (the whole text in the tooltip).
    static constexpr std::pair<int, int> kAtEase[] = {{FieldGridModel::Name, 92},
                                                      {FieldGridModel::Export, 48},
                                                      {FieldGridModel::DataType, 80},
                                                      {FieldGridModel::ClearValue, 72},
                                                      {FieldGridModel::Mask, 56}};
    constexpr int kFloor = 36;
    const int title =
        m_fields->header()->fontMetrics().horizontalAdvance(QStringLiteral("Replacement Value"));
    const int viewport = m_fields->viewport()->width();
    int atEase = 0;
    for (const auto& [column, width] : kAtEase)
        atEase += width;
    // Wide case: with a title of 110 and a viewport of 500, 500 - 110 - 4 = 386 ≥ 348. The fixed
    // widths apply, and Name fits its contents between 92 and 92 + 38 = 130.
    if (viewport - title - 4 >= atEase) {
        // A long field name takes what is left beside Replacement Value's title, and is cut
        // (whole in its tooltip) rather than pushing the other columns off.
        for (const auto& [column, width] : kAtEase)
            m_fields->setColumnWidth(column, width);
        m_fields->resizeColumnToContents(FieldGridModel::Name);
        m_fields->setColumnWidth(FieldGridModel::Name,
                                 std::clamp(m_fields->columnWidth(FieldGridModel::Name), 92,
                                            92 + viewport - title - 4 - atEase));
        return;
    }
    // Narrower, Replacement Value keeps its title with the header's margins.
    int room = viewport - title - 16;
    // The columns that would fall below the floor take it; the others share what is left.
    std::set<int> floored;
    // max(0, room) keeps the scale from going negative, and max(1, atEase) avoids dividing by zero
    // once every column is floored.
    const auto scale = [&] { return std::max(0, room) / static_cast<double>(std::max(1, atEase)); };
    // Narrow case, with a title of 110 and a viewport of 300: room is 174 and the scale is 0.5.
    // Export (24) and Mask (28) fall below 36 and take the floor, leaving room 102 and atEase 244.
    // The second pass scales by about 0.418, which floors DataType (33.4) and ClearValue (30.1). A
    // column still below the floor after two passes is raised to it by the max below.
    for (int pass = 0; pass < 2; ++pass) {
        const double now = scale();
        for (const auto& [column, width] : kAtEase) {
            if (!floored.contains(column) && width * now < kFloor) {
                floored.insert(column);
                room -= kFloor;
                atEase -= width;
            }
        }
    }
    for (const auto& [column, width] : kAtEase)
        m_fields->setColumnWidth(column, floored.contains(column)
                                             ? kFloor
                                             : std::max(kFloor, static_cast<int>(width * scale())));
}

// A viewport resize refits the columns but is not consumed. Keys are handled only on the field
// view with no modifier. Space and F2 are always consumed, even when nothing can change, so the
// view's own handling of them never runs.
bool TFRM_Main::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_fields->viewport() && event->type() == QEvent::Resize)
        fitFieldColumns();
    if (watched != m_fields || event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    const QModelIndex current = m_fields->currentIndex();
    if (!current.isValid() || key->modifiers() != Qt::NoModifier)
        return false;
    // Space toggles the ClearValue tick when the cursor is in that column, and the Export tick
    // otherwise. The toggle goes through the model's setData.
    if (key->key() == Qt::Key_Space) {
        const int column = current.column() == FieldGridModel::ClearValue
                               ? FieldGridModel::ClearValue
                               : FieldGridModel::Export;
        const QModelIndex box = m_fieldModel->index(current.row(), column);
        if (!(m_fieldModel->flags(box) & Qt::ItemIsUserCheckable))
            return true;
        const bool checked = m_fieldModel->data(box, Qt::CheckStateRole).toInt() == Qt::Checked;
        m_fieldModel->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }
    // F2 moves to the row's Replacement cell and edits it only when that cell is editable.
    if (key->key() == Qt::Key_F2) {
        const QModelIndex value = m_fieldModel->index(current.row(), FieldGridModel::Replacement);
        if (m_fieldModel->flags(value) & Qt::ItemIsEditable) {
            m_fields->setCurrentIndex(value);
            m_fields->edit(value);
        }
        return true;
    }
    return false;
}

void TFRM_Main::BTN_MoveUpClick() {
    const int selected = m_tables->currentRow();
    if (selected > 0)
        moveSelectedTable(selected - 1);
}

// The last row and the no-selection case (-1) do not move.
void TFRM_Main::BTN_MoveDownClick() {
    const int selected = m_tables->currentRow();
    if (selected >= 0 && selected < m_tables->count() - 1)
        moveSelectedTable(selected + 1);
}

// Hovering over the dragged row itself, or over empty space, refuses the drop and resets
// m_dropIndex to -1.
bool TFRM_Main::CBL_TablesDragOver(const QPoint& point) {
    const QModelIndex target = m_tables->indexAt(point);
    if (target.isValid() && target.row() != m_tables->currentRow()) {
        m_dropIndex = target.row();
        return true;
    }
    m_dropIndex = -1;
    return false;
}

// m_dropIndex is reset after every drag, so a drag that was refused cannot reuse an earlier
// target.
void TFRM_Main::CBL_TablesEndDrag() {
    if (m_dropIndex != -1 && m_tables->currentRow() >= 0)
        moveSelectedTable(m_dropIndex);
    m_dropIndex = -1;
}

void TFRM_Main::BTN_CheckTargetClick() {
    runCheck({});
}

// A check needs the source connected, ODBC output chosen and the target connected. Otherwise the
// user is told, and false is returned.
bool TFRM_Main::targetReady() {
    if (m_source->Connected() && m_odbc->isChecked() && m_target->Connected())
        return true;
    m_options.Prompts->ShowMessage(this, QString::fromLatin1(kCheckNeedsTarget),
                                   MessageKind::Information);
    return false;
}

// The engines are detected afresh from both connection strings on a copy, so m_connInfo keeps its
// own values. The masker is built from the schema, the options and the mask key file, and lives
// only while the comparison runs. The verdict window is created once, placed beside this window,
// and reused.
void TFRM_Main::POP_VerifyClick() {
    if (IsRunning())
        return;
    if (!targetReady())
        return;
    CollectSettings(m_connInfo, m_miscOptions);
    TConnInfo info = m_connInfo;
    info.SourceEngine = GetConnectionEngine(m_source->ConnectionString());
    info.DBEngine = GetConnectionEngine(m_target->ConnectionString());
    std::vector<TableVerdict> verdicts;
    {
        BusyCursor busy;
        const std::unique_ptr<TMasker> masker =
            MakeMasker(m_schema, m_miscOptions, ReadMaskKeyFile(SettingsPath()));
        verdicts = VerifyCopy(*m_source, *m_target, m_schema, info, m_miscOptions, masker.get());
    }
    if (!m_verify) {
        m_verify = new TFRM_Verify(this);
        placeBeside(*m_verify, 2);
    }
    m_verify->ShowVerdicts(verdicts);
}

void TFRM_Main::BTN_CreateMissingClick() {
    if (IsRunning() || !targetReady())
        return;
    CollectSettings(m_connInfo, m_miscOptions);
    // The statements as they would run, under the template's type rules and the user's changes
    // in the dialog, which come first.
    const auto plan = [this](const std::vector<ColumnTypeRule>& edited) {
        MiscOptions misc = m_miscOptions;
        misc.TypeRules.insert(misc.TypeRules.begin(), edited.begin(), edited.end());
        CheckOptions options;
        options.CountExistingKeys = false;
        options.CreateMissingTables = true;
        options.StatementsOnly = true;
        const BusyCursor busy;
        return CheckTarget(*m_source, *m_target, m_schema, m_connInfo, misc, options);
    };
    TFRM_CreateTables dialog(plan, m_miscOptions.CreateKeys, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // After acceptance, the same rules are put in front of the stored options, and the settings
    // count as modified only when some rule was edited.
    const std::vector<ColumnTypeRule> edited = dialog.EditedRules();
    if (!edited.empty()) {
        m_miscOptions.TypeRules.insert(m_miscOptions.TypeRules.begin(), edited.begin(),
                                       edited.end());
        m_modified = true;
    }
    CheckOptions options;
    options.CreateMissingTables = true;
    runCheck(options);
}

// The ticked count is taken before the check. For example, 5 before and 7 after means following
// foreign keys ticked two more tables, so the list is told and the status bar is refreshed.
void TFRM_Main::runCheck(const CheckOptions& options) {
    if (IsRunning())
        return;
    if (!targetReady())
        return;
    CollectSettings(m_connInfo, m_miscOptions);
    CheckReport report;
    const int tickedBefore = m_schema.CountTables(kCountExport);
    {
        BusyCursor busy;
        report = CheckTarget(*m_source, *m_target, m_schema, m_connInfo, m_miscOptions, options);
    }
    // Following foreign keys ticks the tables the run would tick.
    if (m_schema.CountTables(kCountExport) != tickedBefore) {
        m_tableModel->TicksChanged();
        m_modified = true;
        UpdateStatusBar();
    }
    // The report window is created once, and its request to create missing tables is connected at
    // that moment only, so reopening it adds no second connection.
    if (!m_check) {
        m_check = new TFRM_Check(this);
        placeBeside(*m_check, 1);
        connect(m_check, &TFRM_Check::CreateMissingRequested, this,
                [this] { command([this] { BTN_CreateMissingClick(); }); });
    }
    m_check->ShowReport(report);
}

}  // namespace vorlanex
