// The main window on real databases, driven through its named controls.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QProgressDialog>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <chrono>
#include <fstream>
#include <thread>

#include <QtTest>

#include "StallingProxy.h"
#include "WindowTestSupport.h"
#include "ui/CreateTablesDialog.h"
#include "ui/SchemaModels.h"
#include "model/ConnectionString.h"
#include "storage/IniStore.h"
#include "storage/SettingsFile.h"
#include "support/LoopbackSockets.h"
#include "support/ServerStrings.h"

namespace vorlanex::testing {

// Each test gets a fresh temporary folder in which init() builds source.db and target.db, and a
// main window that is made on first use. Every prompt the window would show is answered from
// queues in m_prompts and recorded there for the checks.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder. cleanup() resets the window before this, so the window is
    // destroyed before its folder is deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::filesystem::path m_folder;
    // Scripted prompts: a test pushes answers, file names, connection strings and logins before
    // the action that asks for them, then reads back Questions, Messages, LoginsShown and
    // FileDialogsShown.
    ScriptedPrompts m_prompts;
    // Null until window() first builds it. Tests that need their own options assign it directly
    // before calling window().
    std::unique_ptr<TFRM_Main> m_window;
    // Connection strings for source.db and target.db, set again for each test by init().
    std::string m_sourceString;
    std::string m_targetString;

    std::filesystem::path path(const char* name) const { return m_folder / name; }

    // The window is built on the first call. Its program folder is the test folder, so settings
    // and temporary files stay inside the temporary directory, and the scripted prompts take the
    // place of real dialogs.
    TFRM_Main& window() {
        if (!m_window) {
            MainWindowOptions options;
            options.ProgramFolder = m_folder;
            options.Prompts = &m_prompts;
            m_window = std::make_unique<TFRM_Main>(options);
        }
        return *m_window;
    }
    // Looks up a control of the window by object name. Like every helper here, it creates the
    // window if that has not happened yet.
    template <typename T>
    T* control(const char* name) {
        return Named<T>(window(), name);
    }
    // The table list and the field grid are reached by name and wrapped in ViewProbe for the
    // item-level calls the tests make on them.
    ViewProbe tables() { return ViewProbe(control<QAbstractItemView>("CBL_Tables")); }
    ViewProbe fields() { return ViewProbe(control<QAbstractItemView>("LV_Fields")); }
    // Reads the four status bar panels SB_MainPanel0 to SB_MainPanel3 in order. The tests expect
    // them to hold errors, table count, tables to export and template.
    QStringList panels() {
        QStringList texts;
        for (int i = 0; i < 4; ++i)
            texts << control<QLabel>(qPrintable(QStringLiteral("SB_MainPanel%1").arg(i)))->text();
        return texts;
    }
    // Lists the entries in the order shown and adds "*" to each ticked one. For example, with only
    // B ticked the result is {"A", "B*", "C"}.
    QStringList tableEntries() {
        QStringList names;
        for (int i = 0; i < tables()->count(); ++i) {
            const ModelEntry item = tables()->item(i);
            names << item.text() +
                         (item.checkState() == Qt::Checked ? QStringLiteral("*") : QString());
        }
        return names;
    }
    // Same form as tableEntries(), but read from the window's schema with Export taking the place
    // of the tick. Comparing the two proves that the list and the schema agree on order and ticks.
    QStringList schemaTables() {
        QStringList names;
        for (int i = 0; i < window().Schema().CountTables(kCountAll); ++i) {
            const TZTTable* table = window().Schema().GetTable(i);
            names << QString::fromStdString(table->TableName) +
                         (table->Export ? QStringLiteral("*") : QString());
        }
        return names;
    }
    std::optional<ModelEntry> fieldRow(const QString& name) { return fields()->find(name); }
    // A table that is not in the list fails through QVERIFY. That returns from tick() only, so the
    // failure is recorded while the calling test goes on.
    void tick(const QString& table, bool on = true) {
        const auto found = tables()->find(table);
        QVERIFY(found.has_value());
        found->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Long enough that a click made as the run starts finds it under way: the run goes on a
    // thread of its own and no longer waits for the window.
    void readyALongExport(int rows = 300000) {
        // Fills the source's A with the given number of rows, connects the window to source and
        // target, and ticks A, ready for an Export.
        TestDb(m_sourceString).Numbered("A", rows);
        window().StartWith(m_sourceString);
        connectTarget(m_targetString);
        tick("A");
    }
    // Queues this string as the answer of the data source dialog, so clicking the target's Connect
    // button connects without a real dialog.
    void connectTarget(const std::string& connection) {
        m_prompts.ConnectionStrings.push_back(connection);
        control<QPushButton>("BTN_ConnExportTo")->click();
    }
    // The last finished line of the status box.
    QString resultLine() {
        // The status box ends with an empty line, so the last finished line is the second from the
        // end. For example, {"", "*Extract Complete!", "green:-- 0 error(s) found!", ""} gives the
        // green line. With fewer than two lines the result is an empty string.
        const QStringList lines = ShownLines(*control<QTextEdit>("RE_Status"));
        return lines.size() < 2 ? QString() : lines.at(lines.size() - 2);
    }
    void trigger(const char* action) { control<QAction>(action)->trigger(); }
    // Only the text of each recorded message is kept; its kind is dropped.
    QStringList messages() {
        QStringList texts;
        for (const auto& message : m_prompts.Messages)
            texts << message.first;
        return texts;
    }

private slots:
    // With test mode on, QStandardPaths points at test locations, so no test reads or writes the
    // user's real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Every test starts from the same data. The source has A with 120 numbered rows, B with 45,
    // and C with a two-column key and two rows. The target has A with 3 rows and B with 5. Many
    // counts checked below come from these numbers.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = m_dir->path().toStdString();
        // A fresh ScriptedPrompts drops any answers and records left by the previous test.
        m_prompts = ScriptedPrompts();
        m_sourceString = TestDb::SQLiteFile(path("source.db"));
        m_targetString = TestDb::SQLiteFile(path("target.db"));
        TestDb source(m_sourceString);
        source.Numbered("A", 120);
        source.Numbered("B", 45);
        source.Exec(
            "CREATE TABLE C (k1 INTEGER NOT NULL, k2 VARCHAR(10) NOT NULL, note TEXT, "
            "PRIMARY KEY (k1, k2))");
        source.Exec("INSERT INTO C VALUES (1, 'x', 'first'), (2, 'y', NULL)");
        TestDb target(m_targetString);
        target.Numbered("A", 3);
        target.Numbered("B", 5);
    }

    // The window goes first, so nothing of it outlives the folder.
    void cleanup() {
        m_window.reset();
        m_dir.reset();
    }

    // Starting with a connection string connects the source and fills the list, as a command line
    // argument would.
    void startsConnectedFromTheCommandLine() {
        window().StartWith(m_sourceString);
        QCOMPARE(control<QLabel>("LBL_ExportFrom")->text(),
                 QString::fromStdString(path("source.db").string()));
        // A connected source's label is styled green.
        QVERIFY(control<QLabel>("LBL_ExportFrom")
                    ->styleSheet()
                    .contains(QStringLiteral("rgb(0, 128, 0)")));
        QCOMPARE(control<QPushButton>("BTN_ConnExportFrom")->text(), QStringLiteral("Disconnect"));
        // All three source tables are listed unticked, and the panels agree: no errors, 3 tables,
        // none to export, no template.
        QCOMPARE(tableEntries(), (QStringList{"A", "B", "C"}));
        QCOMPARE(panels(), (QStringList{" Errors: 0", " Table Count: 3", " Tables to Export: 0",
                                        " Template: NONE"}));
        QVERIFY(m_prompts.Messages.empty());
        QCOMPARE(window().ConnInfo().SourceEngine, DatabaseEngine::SQLite);
    }

    // A start against a file that does not exist must fail and show exactly one message.
    void aFailedStartShowsTheMessageAloneAndStaysDisconnected() {
        window().StartWith("Provider=SQLite;Data Source=" + path("missing.db").string());
        QCOMPARE(m_prompts.Messages.size(), size_t(1));
        // The message is Plain, and the label, the list and the table count show no connection.
        QCOMPARE(m_prompts.Messages[0].second, MessageKind::Plain);
        QCOMPARE(control<QLabel>("LBL_ExportFrom")->text(), QStringLiteral("NONE"));
        QCOMPARE(tables()->count(), 0);
        QCOMPARE(panels()[1], QStringLiteral(" Table Count: 0"));
    }

    // One walk through a single session: ticks, field edits, moves by buttons and by drag, then
    // Check All. Each step starts from the state the one before it left.
    void ticksEditsAndMovesKeepTheSchemaInStep() {
        window().StartWith(m_sourceString);
        window().show();
        tick("B");
        // Ticking B also makes it current, so its two fields, id and name, fill the grid. A tick
        // alone does not mark the window modified.
        QCOMPARE(tables()->currentItem()->text(), QStringLiteral("B"));
        QCOMPARE(panels()[2], QStringLiteral(" Tables to Export: 1"));
        QCOMPARE(fields()->topLevelItemCount(), 2);
        QVERIFY(!window().Modified());

        // The key field refuses every edit; the others take them.
        const auto key = fieldRow(QStringLiteral("id"));
        QVERIFY(key.has_value());
        // The key field shows no checkbox at all.
        QVERIFY(!(key->flags() & Qt::ItemIsUserCheckable));
        // LV_FieldsEditing(row, column) says whether a cell may be edited. Row 0, the key, refuses
        // all five columns. Row 1 accepts column 4, the Replacement Value, but not column 2.
        for (int column : {0, 1, 2, 3, 4})
            QVERIFY(!window().LV_FieldsEditing(0, column));
        QVERIFY(window().LV_FieldsEditing(1, 4));
        QVERIFY(!window().LV_FieldsEditing(1, 2));
        const auto name = fieldRow(QStringLiteral("name"));
        QVERIFY(name.has_value());
        fields()->setCurrentItem(*name);
        // Column 3 is the Clear Value box and column 4 the Replacement Value. Both edits reach the
        // schema's TZTField directly, with the spaces kept, and mark the window modified.
        name->setCheckState(3, Qt::Checked);
        name->setText(4, QStringLiteral(" kept as typed "));
        const TZTField* field = window().Schema().FindTable("B")->FindField("name");
        QVERIFY(field->ClearValue);
        QCOMPARE(field->ReplacementValue, std::string(" kept as typed "));
        QVERIFY(window().Modified());
        // Column 1 is the field's Export box. Unticking it clears Export in the schema.
        name->setCheckState(1, Qt::Unchecked);
        QVERIFY(!field->Export);

        // Unticking keeps the settings; ticking again shows them.
        tick("B", false);
        // With B unticked its fields leave the grid. Ticking it again shows the settings made
        // before, so the schema kept them.
        QCOMPARE(fields()->topLevelItemCount(), 0);
        tick("B");
        QCOMPARE(fieldRow(QStringLiteral("name"))->checkState(1), Qt::Unchecked);
        QCOMPARE(fieldRow(QStringLiteral("name"))->text(4), QStringLiteral(" kept as typed "));

        // Moves by the buttons and by a drag; the first entry up and the last down do nothing.
        tables()->setCurrentRow(0);
        // Row 0, A, is current and already at the top, so Move Up changes nothing.
        control<QPushButton>("BTN_MoveUp")->click();
        QCOMPARE(tableEntries(), (QStringList{"A", "B*", "C"}));
        // Move Down swaps A with B below it, in the list and in the schema, and the current row
        // follows A down to row 1.
        control<QPushButton>("BTN_MoveDown")->click();
        QCOMPARE(tableEntries(), (QStringList{"B*", "A", "C"}));
        QCOMPARE(schemaTables(), (QStringList{"B*", "A", "C"}));
        QCOMPARE(tables()->currentItem()->text(), QStringLiteral("A"));
        tables()->setCurrentRow(2);
        // On the last row Move Down changes nothing.
        control<QPushButton>("BTN_MoveDown")->click();
        QCOMPARE(tableEntries(), (QStringList{"B*", "A", "C"}));

        // The drag is driven by calling the window's drag handlers with points in the viewport,
        // not by mouse events. The dragged entry is the current one, C at row 2.
        const QPoint onFirst = tables()->visualItemRect(tables()->item(0)).center();
        const QPoint onItself = tables()->visualItemRect(tables()->item(2)).center();
        // Over itself the drag is refused and the drop index stays at -1.
        QVERIFY(!window().CBL_TablesDragOver(onItself));
        QCOMPARE(window().DropIndex(), -1);
        const QRect last = tables()->visualItemRect(tables()->item(2));
        // The point 4 pixels below the last item must still lie in the viewport, so the refusal
        // that follows is for empty list space and not for a point outside the view.
        QVERIFY(last.bottom() + 4 < tables()->viewport()->height());
        QVERIFY(!window().CBL_TablesDragOver(QPoint(last.left() + 4, last.bottom() + 4)));
        // Over the first entry the drag is accepted with drop index 0. Ending the drag moves C
        // there in the list and in the schema, and sets the index back to -1.
        QVERIFY(window().CBL_TablesDragOver(onFirst));
        QCOMPARE(window().DropIndex(), 0);
        window().CBL_TablesEndDrag();
        QCOMPARE(window().DropIndex(), -1);
        QCOMPARE(tableEntries(), (QStringList{"C", "B*", "A"}));
        QCOMPARE(schemaTables(), (QStringList{"C", "B*", "A"}));

        // Check/Uncheck All reaches every table; the composite key marks both columns.
        control<QCheckBox>("CHK_Tables")->setChecked(true);
        // Check All ticks every table in the schema as well as in the list.
        QCOMPARE(schemaTables(), (QStringList{"C*", "B*", "A*"}));
        // Moving the current row away and back reloads the grid for C, which has three fields.
        tables()->setCurrentRow(1);
        tables()->setCurrentRow(0);
        QCOMPARE(fields()->topLevelItemCount(), 3);
        // Both columns of C's composite key lose their checkbox; note keeps its own.
        QVERIFY(!(fieldRow(QStringLiteral("k1"))->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!(fieldRow(QStringLiteral("k2"))->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(fieldRow(QStringLiteral("note"))->flags() & Qt::ItemIsUserCheckable);
        QVERIFY(m_prompts.Messages.empty());
    }

    void fileExportShowsTheWorkedExampleLineByLineAndColourByColour() {
        window().StartWith(m_sourceString);
        tick("A");
        tick("B");
        // The file dialog is answered with out.sql. Choosing a file marks the window modified, so
        // Export first asks whether to save, and the queued false goes on without saving.
        m_prompts.FileNames.push_back(QString::fromStdString(path("out.sql").string()));
        control<QAction>("EDT_FileButton")->trigger();
        QCOMPARE(control<QLineEdit>("EDT_File")->text(),
                 QString::fromStdString(path("out.sql").string()));
        QCOMPARE(m_prompts.FileDialogsShown.back().Title, QStringLiteral("Save Output File As"));
        QVERIFY(window().Modified());
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        QCOMPARE(m_prompts.Questions, QStringList{"Save changes before doing export?"});

        // The status model and the box on screen must give the same lines. WithoutTime blanks the
        // run's time so they compare exactly. The counts 120 and 45 are init's rows of A and B.
        const QStringList expected = {
            "", "*Exporting Records", "A: |red:120",           "B: |red:45",
            "", "*Extract Complete!", "-- Total Time: <time>", "green:-- 0 error(s) found!",
            ""};
        QCOMPARE(WithoutTime(ModelLines(window().StatusDisplay().Log())), expected);
        QCOMPARE(WithoutTime(ShownLines(*control<QTextEdit>("RE_Status"))), expected);
        QCOMPARE(control<QLabel>("LBL_Status")->text(),
                 QStringLiteral("Status: Extract Complete!"));
        // After the run Cancel is off and Export is on again. With two tables exported, the
        // overall bar stands at 2.
        QVERIFY(!control<QAction>("TLB_Cancel")->isEnabled());
        QVERIFY(control<QAction>("TLB_Export")->isEnabled());
        QCOMPARE(control<QProgressBar>("PB_Overall")->value(), 2);
        QVERIFY(std::filesystem::file_size(path("out.sql")) > 0);
        QVERIFY(m_prompts.Messages.empty());
    }

    void databaseExportWithDeletesShowsTheSecondWorkedExample() {
        // Numbered is called again for A and B. As the expected log shows, the source then holds 2
        // rows in each.
        TestDb source(m_sourceString);
        source.Numbered("A", 2);
        source.Numbered("B", 2);
        window().StartWith(m_sourceString);
        // Connecting a target switches the destination to the database and disables the file box
        // and the engine combo.
        connectTarget(m_targetString);
        QVERIFY(control<QRadioButton>("RB_ODBC")->isChecked());
        QVERIFY(!control<QLineEdit>("EDT_File")->isEnabled());
        QVERIFY(!control<QComboBox>("CB_DBEngine")->isEnabled());
        QCOMPARE(control<QLabel>("LBL_ExportTo")->text(),
                 QString::fromStdString(path("target.db").string()));
        tick("A");
        tick("B");
        control<QCheckBox>("CHK_DeleteRecs")->setChecked(true);
        // Declined, the deletion runs nothing at all; agreed, the export runs.
        m_prompts.Answers.push_back(false);
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        // The deletion question lists the ticked tables, one per line.
        QVERIFY(m_prompts.Questions.back().contains(QStringLiteral("\nA\nB\n")));
        // Target B still has init's 5 rows, so the declined run wrote nothing.
        QCOMPARE(TestDb(m_targetString).Scalar("SELECT COUNT(*) FROM B"), std::string("5"));
        // Second try: no saving, then yes to the deletion.
        m_prompts.Answers.push_back(false);
        m_prompts.Answers.push_back(true);
        trigger("TLB_Export");

        // Reading comes first with the source counts. Deletion runs in reverse list order, B
        // before A, and reports the target's old counts, 5 and 3. Then the export writes 2 rows
        // each.
        const QStringList expected = {"",
                                      "*Reading Records",
                                      "A: |red:2",
                                      "B: |red:2",
                                      "",
                                      "*Deleting Records",
                                      "B: |red:5",
                                      "A: |red:3",
                                      "",
                                      "*Exporting Records",
                                      "A: |red:2",
                                      "B: |red:2",
                                      "",
                                      "*Extract Complete!",
                                      "-- Total Time: <time>",
                                      "green:-- 0 error(s) found!",
                                      ""};
        QCOMPARE(WithoutTime(ModelLines(window().StatusDisplay().Log())), expected);
        QCOMPARE(WithoutTime(ShownLines(*control<QTextEdit>("RE_Status"))), expected);
        // Target A now holds exactly the source's 2 rows, and B's row 2 carries the source's name.
        TestDb target(m_targetString);
        QCOMPARE(target.Scalar("SELECT COUNT(*) FROM A"), std::string("2"));
        QCOMPARE(target.Scalar("SELECT name FROM B WHERE id = 2"), std::string("row 2"));
        QCOMPARE(window().ConnInfo().DBEngine, DatabaseEngine::SQLite);
    }

    void aFailedStatementIsCountedInRedOnTheStatusBar() {
        TestDb target(m_targetString);
        target.Exec("DROP TABLE B");
        // Target B is rebuilt with a check that refuses id 7. So exactly one of the 45 source rows
        // fails and 44 arrive.
        target.Exec("CREATE TABLE B (id INTEGER PRIMARY KEY, name VARCHAR(40) CHECK (id <> 7))");
        window().StartWith(m_sourceString);
        connectTarget(m_targetString);
        tick("B");
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        QCOMPARE(window().ErrorCount(), 1);
        QCOMPARE(panels()[0], QStringLiteral(" Errors: 1"));
        // The error panel turns red once the count is above zero.
        QVERIFY(control<QLabel>("SB_MainPanel0")
                    ->styleSheet()
                    .contains(QStringLiteral("rgb(255, 0, 0)")));
        QCOMPARE(
            resultLine(),
            QStringLiteral(
                "red:-- 1 error(s) occurred during extract process, please view error log file!"));
        QCOMPARE(target.Scalar("SELECT COUNT(*) FROM B"), std::string("44"));

        // Beside the window, the run table by table, the failure in red.
        auto* summary = window().findChild<TFRM_Summary*>(QStringLiteral("FRM_Summary"));
        QVERIFY(summary && summary->isVisible() && !summary->isModal());
        QTableWidget* grid = summary->Grid();
        QCOMPARE(grid->rowCount(), 1);
        QStringList cells;
        // Hidden columns are skipped, so the cells compare with what a user sees.
        for (int column = 0; column < grid->columnCount(); ++column) {
            if (!grid->isColumnHidden(column))
                cells << grid->item(0, column)->text();
        }
        cells.removeLast();  // the seconds
        // The cells read B, 45, 45, then 1 failed row and the 44 that arrived.
        QCOMPARE(cells, (QStringList{"B", "45", "45", "1", "44"}));
        // Column 3 holds the failure count and is shown in red.
        QCOMPARE(grid->item(0, 3)->foreground().color(), QColor(Qt::red));
        summary->close();
    }

    // In the field grid Space ticks the current field's Export box (Clear Value where that
    // column is current) and F2 edits its Replacement Value, as a keyboard user expects.
    void theFieldGridAnswersSpaceAndF2() {
        window().StartWith(m_sourceString);
        tick("B");
        auto* grid = control<QTreeView>("LV_Fields");
        // The model row of field name is found by its first column, so the test does not depend on
        // the grid's order.
        int row = -1;
        for (int i = 0; i < grid->model()->rowCount(); ++i) {
            if (grid->model()->index(i, 0).data().toString() == QStringLiteral("name"))
                row = i;
        }
        QVERIFY(row >= 0);
        // The grid needs focus for the key clicks to reach it.
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, 0));
        // The name field starts with Export ticked; each Space toggles it.
        QCOMPARE(fieldRow(QStringLiteral("name"))->checkState(1), Qt::Checked);
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(fieldRow(QStringLiteral("name"))->checkState(1), Qt::Unchecked);
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(fieldRow(QStringLiteral("name"))->checkState(1), Qt::Checked);
        // With column 3 current, Space ticks Clear Value instead of Export, and no editor opens.
        grid->setCurrentIndex(grid->model()->index(row, 3));
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(fieldRow(QStringLiteral("name"))->checkState(3), Qt::Checked);
        QVERIFY(!grid->findChild<QLineEdit*>());
        // F2 moves to column 4 and opens an editor there, found as a QLineEdit child of the grid.
        QTest::keyClick(grid, Qt::Key_F2);
        QCOMPARE(grid->currentIndex().column(), 4);
        QVERIFY(grid->findChild<QLineEdit*>());  // the Replacement Value's editor
    }

    // A mask chosen in the field grid's Mask column (a key field's too) masks the export with the
    // key from the environment.
    void aMaskChosenInTheGridMasksTheExport() {
        // Target B is emptied, so the count of 45 afterwards holds only rows written by the masked
        // export.
        TestDb(m_targetString).Exec("DELETE FROM B");
        window().StartWith(m_sourceString);
        connectTarget(m_targetString);
        tick("B");
        auto* grid = control<QTreeView>("LV_Fields");
        // The name field gets "hash" and the key field id gets "keep-format", each chosen in
        // column 5, the Mask column.
        for (const auto& [field, method] : {std::pair{"name", "hash"}, std::pair{"id", "keep-format"}}) {
            int row = -1;
            for (int i = 0; i < grid->model()->rowCount(); ++i) {
                if (grid->model()->index(i, 0).data().toString() == QLatin1String(field))
                    row = i;
            }
            QVERIFY(row >= 0);
            const QModelIndex mask = grid->model()->index(row, 5);
            grid->setCurrentIndex(mask);
            // edit() opens the CMB_Mask combo. Invoking the view's commitData and closeEditor
            // slots then ends the edit the way the delegate would.
            grid->edit(mask);
            auto* box = grid->findChild<QComboBox*>(QStringLiteral("CMB_Mask"));
            QVERIFY(box);
            box->setCurrentText(QLatin1String(method));
            QVERIFY(QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget*, box)));
            QVERIFY(QMetaObject::invokeMethod(
                grid, "closeEditor", Q_ARG(QWidget*, box),
                Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint)));
            // Running the posted deferred deletes destroys the closed combo, so the next loop's
            // lookup by name cannot find the old one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(mask.data().toString(), QLatin1String(method));
        }
        // The key is set only for the length of the export and removed afterwards, so later tests
        // run without it.
        qputenv("VORLANEX_MASK_KEY", "a secret of the window test");
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        qunsetenv("VORLANEX_MASK_KEY");
        TestDb target(m_targetString);
        QCOMPARE(target.Scalar("SELECT COUNT(*) FROM B"), std::string("45"));
        // Attaching the source to the target's connection lets a single query compare the two. No
        // name or id written to the target equals any value in the source.
        target.Exec("ATTACH '" + path("source.db").string() + "' AS source");
        QCOMPARE(target.Scalar("SELECT COUNT(*) FROM B WHERE name IN (SELECT name FROM source.B) "
                               "OR id IN (SELECT id FROM source.B)"),
                 std::string("0"));
    }

    // A run stopped by its bound of failures leaves the tables it committed; the next Export
    // offers to resume it and copies only the others. Verify Target compares the copy beside
    // the window, a differing table in red.
    void aStoppedRunIsResumedAndVerified() {
        TestDb target(m_targetString);
        target.Exec("DELETE FROM A");
        target.Exec("DELETE FROM B");
        window().StartWith(m_sourceString);
        connectTarget(m_targetString);
        tick("A");
        tick("B");
        tick("C");
        // A bound of one failure stops the run. Target C does not exist yet (init made only A and
        // B there), so C fails and the run stops with A and B committed; B has its 45 rows.
        control<QSpinBox>("SE_MaxErrors")->setValue(1);
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        QCOMPARE(target.Scalar("SELECT COUNT(*) FROM B"), std::string("45"));

        // Once C exists on the target, the next Export offers to resume the stopped run.
        target.Exec("CREATE TABLE C (k1 INTEGER NOT NULL, k2 VARCHAR(10) NOT NULL, note TEXT, "
                    "PRIMARY KEY (k1, k2))");
        // Answers: no saving, then yes to resuming.
        m_prompts.Answers.push_back(false);
        m_prompts.Answers.push_back(true);
        trigger("TLB_Export");
        QVERIFY2(m_prompts.Questions.size() >= 1 &&
                     m_prompts.Questions.back().contains(QStringLiteral("(A, B)")),
                 qPrintable(m_prompts.Questions.join(QLatin1Char('\n'))));
        // The resumed run copies only C's 2 rows, without failure. A's 120 rows are left from the
        // first run.
        QCOMPARE(window().ErrorCount(), 0);
        QCOMPARE(target.Scalar("SELECT COUNT(*) FROM A"), std::string("120"));
        QCOMPARE(target.Scalar("SELECT COUNT(*) FROM C"), std::string("2"));

        // One of B's rows is changed on the target, so Verify Target has a difference to find.
        target.Exec("UPDATE B SET name = 'changed' WHERE id = 7");
        trigger("POP_Verify");
        auto* verify = window().findChild<QDialog*>(QStringLiteral("FRM_Verify"));
        QVERIFY(verify && verify->isVisible() && !verify->isModal());
        auto* grid = verify->findChild<QTableWidget*>(QStringLiteral("GRD_Verdicts"));
        // There is one verdict row per ticked table, in list order. A is equal with 120 rows. B
        // has 1 differing row, in red, and the detail names the key, the column and the source's
        // value.
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("equal (120 rows)"));
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("1 differing"));
        QCOMPARE(grid->item(1, 1)->foreground().color(), QColor(Qt::red));
        QVERIFY(grid->item(1, 2)->text().contains(QStringLiteral("id=7: name is row 7")));
        verify->close();
    }

    // Order by Foreign Keys puts the ticked tables after those they refer to; the list and
    // the selection move alike.
    void orderByForeignKeysPutsParentsFirst() {
        TestDb source(m_sourceString);
        // Kid is created before Parent, and the check below expects it earlier in the list, so the
        // command has to reverse the two.
        source.Exec("CREATE TABLE Kid (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES "
                    "Parent(id))");
        source.Exec("CREATE TABLE Parent (id INTEGER PRIMARY KEY)");
        window().StartWith(m_sourceString);
        tick("Kid");
        tick("Parent");
        const QStringList before = tableEntries();
        QVERIFY(before.indexOf(QStringLiteral("Kid*")) < before.indexOf(QStringLiteral("Parent*")));
        trigger("POP_OrderByKeys");
        const QStringList after = tableEntries();
        QVERIFY2(after.indexOf(QStringLiteral("Parent*")) < after.indexOf(QStringLiteral("Kid*")),
                 qPrintable(after.join(QLatin1Char(' '))));
        // The schema takes the new order too.
        QCOMPARE(schemaTables(), after);
        QVERIFY(m_prompts.Messages.empty());
    }

    // The current table's row filter: counted on the source, saved with the table, applied by
    // the export; a condition the source cannot read gets the source's own message.
    void aRowFilterChoosesTheRowsItCounts() {
        window().StartWith(m_sourceString);
        connectTarget(m_targetString);
        tick("B");
        auto* filter = control<QLineEdit>("EDT_RowFilter");
        QVERIFY(filter->isEnabled());
        // keyClicks types the filter as a user would. The count runs on the source: ids 1 to 10 of
        // B's 45 rows.
        QTest::keyClicks(filter, "id <= 10");
        control<QPushButton>("BTN_CountRows")->click();
        QCOMPARE(control<QLabel>("LBL_RowCount")->text(), QStringLiteral("10 rows"));
        TestDb target(m_targetString);
        // B on the target is emptied, so the count after the export is only the filtered rows.
        target.Exec("DELETE FROM B");
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        QCOMPARE(target.Scalar("SELECT COUNT(*) FROM B"), std::string("10"));
        filter->clear();
        // The condition names a column B does not have; the message from the source must name it.
        QTest::keyClicks(filter, "nope = 1");
        control<QPushButton>("BTN_CountRows")->click();
        QVERIFY2(!messages().isEmpty() && messages().last().contains(QStringLiteral("nope")),
                 qPrintable(messages().join(QLatin1Char('\n'))));
    }

    // A table that takes dependent rows counts and copies those referring to the chosen rows of
    // another; with the keys followed, the rows copied rows refer to come too, their table
    // ticked in the list and named in the status log.
    void dependentsAndFollowedKeysChooseTheirRows() {
        TestDb source(m_sourceString);
        source.Exec("CREATE TABLE Parent (id INTEGER PRIMARY KEY)");
        source.Exec("CREATE TABLE Kid (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES "
                    "Parent(id))");
        source.Exec("INSERT INTO Parent VALUES (1), (2), (3)");
        // Kids 1 and 2 refer to Parent 1, Kid 3 to Parent 2, Kid 4 to Parent 3, and Kid 5 to no
        // parent.
        source.Exec("INSERT INTO Kid VALUES (1, 1), (2, 1), (3, 2), (4, 3), (5, NULL)");
        TestDb target(m_targetString);
        target.Exec("CREATE TABLE Parent (id INTEGER PRIMARY KEY)");
        // Target Kid has no foreign key, so Kid rows can arrive without their parent rows.
        target.Exec("CREATE TABLE Kid (id INTEGER PRIMARY KEY, parent INTEGER)");
        window().StartWith(m_sourceString);
        connectTarget(m_targetString);
        // Ticks a table and makes it current. Its row is found by its ticked "*" entry.
        const auto select = [&](const QString& name) {
            tick(name);
            tables()->setCurrentRow(tableEntries().indexOf(name + QStringLiteral("*")));
        };
        select(QStringLiteral("Parent"));
        // Parent is filtered to id = 1. With dependents on, Kid counts and copies only the rows
        // that refer to Parent 1, which are Kids 1 and 2.
        QTest::keyClicks(control<QLineEdit>("EDT_RowFilter"), "id = 1");
        select(QStringLiteral("Kid"));
        auto* dependents = control<QCheckBox>("CHK_Dependents");
        QVERIFY(dependents->isEnabled() && !dependents->isChecked());
        dependents->click();
        control<QPushButton>("BTN_CountRows")->click();
        QCOMPARE(control<QLabel>("LBL_RowCount")->text(), QStringLiteral("2 rows"));
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        QCOMPARE(target.Scalar("SELECT group_concat(id) FROM Kid"), std::string("1,2"));

        // Second run: dependents are off, Kid is filtered to id 4, Parent is unticked, and keys
        // are followed. Kid 4 refers to Parent 3, so Parent 3 comes with it and Parent is ticked
        // again.
        target.Exec("DELETE FROM Kid");
        target.Exec("DELETE FROM Parent");
        dependents->click();
        QTest::keyClicks(control<QLineEdit>("EDT_RowFilter"), "id = 4");
        tick(QStringLiteral("Parent"), false);
        control<QCheckBox>("CHK_FollowKeys")->setChecked(true);
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        QCOMPARE(target.Scalar("SELECT group_concat(id) FROM Parent"), std::string("3"));
        QCOMPARE(target.Scalar("SELECT group_concat(id) FROM Kid"), std::string("4"));
        QVERIFY(tableEntries().contains(QStringLiteral("Parent*")));
        const QStringList log = ShownLines(*control<QTextEdit>("RE_Status"));
        QVERIFY2(log.contains(QStringLiteral(
                     "Table Parent was ticked: chosen rows of Kid refer to its rows.")),
                 qPrintable(log.join(QLatin1Char('\n'))));
    }

    // Rows whose key the target holds kept, as the Options say: the summary counts them.
    void keptRowsAreCountedInTheSummary() {
        TestDb target(m_targetString);
        // The target keeps only B's rows 1 and 2, both renamed "mine".
        target.Exec("DELETE FROM B WHERE id > 2");
        target.Exec("UPDATE B SET name = 'mine'");
        window().StartWith(m_sourceString);
        connectTarget(m_targetString);
        tick("B");
        // With index 1, a source row whose key the target already holds leaves the target's row as
        // it is.
        control<QComboBox>("CMB_ExistingRows")->setCurrentIndex(1);  // keep
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        QCOMPARE(window().ErrorCount(), 0);
        // Row 2 keeps the target's name, not the source's.
        QCOMPARE(target.Scalar("SELECT name FROM B WHERE id = 2"), std::string("mine"));
        auto* summary = window().findChild<TFRM_Summary*>(QStringLiteral("FRM_Summary"));
        QVERIFY(summary && summary->isVisible());
        QTableWidget* grid = summary->Grid();
        QStringList cells;
        for (int column = 0; column < grid->columnCount(); ++column) {
            if (!grid->isColumnHidden(column))
                cells << grid->item(0, column)->text();
        }
        cells.removeLast();  // the seconds
        // No failures. Of the 45 rows, 2 are kept as the target had them and 43 are added.
        QCOMPARE(cells, (QStringList{"B", "45", "45", "0", "45", "43", "-", "2"}));
        summary->close();
    }

    void checkTargetTellsWhatWouldFailBesideTheWindow() {
        window().StartWith(m_sourceString);
        // Without a target there is nothing to check against.
        control<QPushButton>("BTN_CheckTarget")->click();
        // Without a target the check shows only the kCheckNeedsTarget message and opens no check
        // window.
        QCOMPARE(messages(), QStringList{QString::fromLatin1(kCheckNeedsTarget)});
        QVERIFY(!window().findChild<TFRM_Check*>(QStringLiteral("FRM_Check")));

        connectTarget(m_targetString);
        tick("A");
        tick("C");
        // Target A holds ids 1 to 3 from init, so 3 of the source's 120 keys collide. C does not
        // exist on the target.
        control<QPushButton>("BTN_CheckTarget")->click();
        auto* check = window().findChild<TFRM_Check*>(QStringLiteral("FRM_Check"));
        QVERIFY(check && check->isVisible() && !check->isModal());
        QTableWidget* grid = check->Grid();
        QStringList rows;
        for (int row = 0; row < grid->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < grid->columnCount(); ++column)
                cells << grid->item(row, column)->text();
            rows << cells.join(QStringLiteral(" | "));
        }
        QCOMPARE(rows, (QStringList{
                           "Problem | A |  | 3 of 120 source rows have a key (id) that the target "
                           "holds already",
                           "Problem | C |  | the target has no table C",
                       }));
        // Problems are shown in red. Checking writes nothing: target A still has its 3 rows.
        QCOMPARE(grid->item(0, 0)->foreground().color(), QColor(Qt::red));
        QCOMPARE(check->Totals()->text(),
                 QStringLiteral("2 tables checked: 2 problems, 0 warnings"));
        QCOMPARE(TestDb(m_targetString).Scalar("SELECT COUNT(*) FROM A"), std::string("3"));

        // Shown first, the table the target lacks is created from the source catalog; Cancel
        // creates nothing.
        auto* create = Named<QPushButton>(*check, "BTN_CreateMissing");
        // The create button shows only while a missing table is listed.
        QVERIFY(create->isVisible());
        QStringList shown;
        // create->click() does not return while the dialog is open. So the checks are queued on a
        // zero timer that runs once the dialog's loop turns, and reject() closes the dialog so the
        // click can return.
        QTimer::singleShot(0, &window(), [&] {
            auto* dialog = window().findChild<TFRM_CreateTables*>(QStringLiteral("FRM_CreateTables"));
            QTreeWidgetItem* table = dialog->Columns()->topLevelItem(0);
            // Each child row of the table gives column, source type and target type. For example,
            // "k1 INTEGER -> INTEGER".
            for (int c = 0; c < table->childCount(); ++c) {
                shown << table->child(c)->text(0) + " " + table->child(c)->text(1) + " -> " +
                             table->child(c)->text(2);
            }
            // Without the option a run adds no keys, and the dialog says how to have them.
            if (dialog->AfterRun()->isVisible())
                shown << QStringLiteral("after-run list shown");
            dialog->reject();
        });
        create->click();
        QCOMPARE(shown, (QStringList{"k1 INTEGER -> INTEGER", "k2 VARCHAR(10) -> VARCHAR(10)",
                                     "note TEXT -> TEXT"}));
        // Cancelled, the dialog leaves the grid as it was.
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("the target has no table C"));

        // A type changed in the dialog shows in the statement, is what Create makes, and stays
        // as a rule of the template's.
        QString statement;
        QTimer::singleShot(0, &window(), [&] {
            auto* dialog = window().findChild<TFRM_CreateTables*>(QStringLiteral("FRM_CreateTables"));
            // Child 2 is note. Its target type is changed before the statement is read, so the
            // statement must already show the new type.
            dialog->Columns()->topLevelItem(0)->child(2)->setText(2, QStringLiteral("VARCHAR(400)"));
            statement = dialog->Statement()->toPlainText();
            Named<QPushButton>(*dialog, "BTN_Create")->click();
        });
        create->click();
        const QString created = QStringLiteral(
            "CREATE TABLE C (k1 INTEGER NOT NULL, k2 VARCHAR(10) NOT NULL, note VARCHAR(400), "
            "PRIMARY KEY (k1, k2))");
        // The statement in the dialog ends with ";"; the one in the grid does not.
        QCOMPARE(statement, created + ";");
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Created"));
        QCOMPARE(grid->item(0, 3)->text(), created);
        QCOMPARE(grid->rowCount(), 2);  // A's keys are still in the way
        // With nothing missing any more, the create button hides. Target C exists and is empty.
        QVERIFY(!create->isVisible());
        QCOMPARE(TestDb(m_targetString).Scalar("SELECT COUNT(*) FROM C"), std::string("0"));
        // The changed type marks the window modified. Saving writes it to the template under [Type
        // Rules], with the source type and the table and column it applies to.
        QVERIFY(window().Modified());
        m_prompts.FileNames.push_back(QString::fromStdString(path("rules.etf").string()));
        trigger("TLB_Save");
        std::ifstream saved(path("rules.etf"));
        const std::string templateText{std::istreambuf_iterator<char>(saved), {}};
        QVERIFY2(templateText.find("[Type Rules]") != std::string::npos &&
                     templateText.find("TEXT") != std::string::npos &&
                     templateText.find("C.note") != std::string::npos &&
                     templateText.find("VARCHAR(400)") != std::string::npos,
                 templateText.c_str());

        // The same command from the table list's menu, once the selection is sound.
        tick("C", false);
        // With C unticked and A's colliding rows gone, the check from the list's menu finds
        // nothing and reports that the target can take the selection.
        TestDb(m_targetString).Exec("DELETE FROM A");
        trigger("POP_CheckTarget");
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(check->Totals()->text().startsWith(
            QStringLiteral("1 table checked: 0 problems, 0 warnings. The target takes")));
        check->close();
    }

    void cancelStopsTheRunAndEveryCommandComesBack() {
        readyALongExport();
        // Set inside the timer while Export's trigger is still running, and checked after the
        // trigger returns.
        bool disabledWhileRunning = false;
        // The click arrives while the run processes events, as a person's would.
        QTimer::singleShot(0, &window(), [&] {
            // Nor may a dialog that would hold the run still until it is closed open.
            disabledWhileRunning = !control<QAction>("TLB_Export")->isEnabled() &&
                                   !control<QPushButton>("BTN_ConnExportFrom")->isEnabled() &&
                                   !control<QAbstractItemView>("CBL_Tables")->isEnabled() &&
                                   !control<QAction>("MNU_ViewTables")->isEnabled() &&
                                   !control<QAction>("POP_ViewTable")->isEnabled() &&
                                   !control<QAction>("MNU_About")->isEnabled() &&
                                   control<QAction>("TLB_Cancel")->isEnabled();
            // Cancel is triggered from inside the run's own event processing.
            trigger("TLB_Cancel");
        });
        m_prompts.Answers.push_back(false);
        // trigger() returns only once the run has ended, here by Cancel.
        trigger("TLB_Export");
        QVERIFY(disabledWhileRunning);
        QCOMPARE(control<QLabel>("LBL_Status")->text(),
                 QStringLiteral("Status: Extract Cancelled"));
        QVERIFY(!control<QAction>("TLB_Cancel")->isEnabled());
        QVERIFY(control<QAction>("TLB_Export")->isEnabled());
        QVERIFY(control<QAbstractItemView>("CBL_Tables")->isEnabled());
        // Target A still holds init's 3 rows, so nothing of the cancelled run was kept.
        QCOMPARE(TestDb(m_targetString).Scalar("SELECT COUNT(*) FROM A"), std::string("3"));
    }

    // The summary and the check open beside the window's lists, neither over the table list
    // nor over the other.
    void theSummaryAndTheCheckStayClearOfTheTableList() {
        TestDb(m_sourceString).Numbered("A", 3);
        window().StartWith(m_sourceString);
        window().show();
        // Window geometry means something only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        connectTarget(m_targetString);
        tick("B");
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        control<QPushButton>("BTN_CheckTarget")->click();
        auto* summary = window().findChild<TFRM_Summary*>(QStringLiteral("FRM_Summary"));
        auto* check = window().findChild<TFRM_Check*>(QStringLiteral("FRM_Check"));
        QVERIFY(summary && summary->isVisible() && check && check->isVisible());
        const QWidget* list = control<QAbstractItemView>("CBL_Tables");
        // The list's area in global coordinates, to compare with the frames of the two dialogs,
        // which are top-level windows.
        const QRect listArea(list->mapToGlobal(QPoint(0, 0)), list->size());
        for (const QWidget* dialog : {static_cast<QWidget*>(summary), static_cast<QWidget*>(check)})
            QVERIFY2(!dialog->frameGeometry().intersects(listArea),
                     qPrintable(QStringLiteral("%1 over the table list").arg(dialog->objectName())));
        // Different top-left corners keep the two dialogs from opening stacked on each other.
        QVERIFY(summary->frameGeometry().topLeft() != check->frameGeometry().topLeft());
        summary->close();
        check->close();
    }

    // Streamed, the rows go into the target as they are read: the same rows arrive, the status
    // log tells the tables as they go in, and no script is left in the program folder.
    void aStreamedExportCopiesWithoutAScript() {
        readyALongExport(3000);
        // A leftover zttemp.sql is placed in the program folder. The streamed run must leave no
        // such file behind.
        std::ofstream(path("zttemp.sql")) << "an earlier run's rows";
        control<QCheckBox>("CHK_Stream")->setChecked(true);
        control<QCheckBox>("CHK_DeleteRecs")->setChecked(true);
        m_prompts.Answers.push_back(false);
        // Answers: no saving, then yes to deleting the target's rows.
        m_prompts.Answers.push_back(true);
        trigger("TLB_Export");
        QCOMPARE(control<QLabel>("LBL_Status")->text(),
                 QStringLiteral("Status: Extract Complete!"));
        QCOMPARE(TestDb(m_targetString).Scalar("SELECT COUNT(*) FROM A"), std::string("3000"));
        // Equal sums of id show the same rows arrived, not just the same number of rows.
        QCOMPARE(TestDb(m_targetString).Scalar("SELECT SUM(id) FROM A"),
                 TestDb(m_sourceString).Scalar("SELECT SUM(id) FROM A"));
        const QStringList lines = ShownLines(*control<QTextEdit>("RE_Status"));
        // Streaming still logs the deletion and then the export: A's old 3 rows and the 3000 new
        // ones.
        QCOMPARE(lines.mid(0, 6), (QStringList{"", "*Deleting Records", "A: |red:3", "",
                                               "*Exporting Records", "A: |red:3000"}));
        QVERIFY(!std::filesystem::exists(path("zttemp.sql")));
        QCOMPARE(window().ErrorCount(), 0);
    }

    // During a run the status bar shows the table under way against its total; after it,
    // nothing.
    void theStatusBarShowsTheTableAgainstItsTotal() {
        // Long enough for the status bar to be drawn while it runs (a few times a second).
        TestDb(m_sourceString).Numbered("A", 300000);
        window().StartWith(m_sourceString);
        connectTarget(m_targetString);
        tick("A");
        QStringList shown;
        // A timer with zero interval samples the label at every turn of the event loop while the
        // run goes on.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &window(), [&] {
            shown << control<QLabel>("SB_TableProgress")->text();
        });
        watch.start(0);
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        watch.stop();
        // At least one sample shows the 300000-row total, the first of them names table A, and
        // after the run the label is empty.
        QVERIFY2(!shown.filter(QStringLiteral(" of 300000 rows (")).isEmpty(),
                 qPrintable(shown.join(QLatin1Char('\n'))));
        QVERIFY(shown.filter(QStringLiteral(" of 300000 rows (")).first().startsWith("A: "));
        QCOMPARE(control<QLabel>("SB_TableProgress")->text(), QString());
    }

    void closingDuringARunCancelsItAndClosesOnceItHasUnwound() {
        readyALongExport();
        window().show();
        // close() arrives from inside the run. The window asks, and the second queued answer, yes,
        // stops the run.
        QTimer::singleShot(0, &window(), [&] { window().close(); });
        m_prompts.Answers.push_back(false);
        m_prompts.Answers.push_back(true);  // stop it and close
        trigger("TLB_Export");
        // trigger() returns once the run has unwound, with the run stopped and its status
        // Cancelled.
        QVERIFY(!window().IsRunning());
        QCOMPARE(control<QLabel>("LBL_Status")->text(),
                 QStringLiteral("Status: Extract Cancelled"));
        // The window hides only after that, so the check polls. The source is then disconnected.
        QTRY_VERIFY(!window().isVisible());
        QVERIFY(!window().SourceConnection().Connected());
    }

    // Closing during a run asks first; kept running, the run goes on to its end.
    void closingDuringARunCanBeDeclined() {
        readyALongExport();
        window().show();
        bool refused = false;
        // close() returns false when the user chooses to keep the run going.
        QTimer::singleShot(0, &window(), [&] { refused = !window().close(); });
        m_prompts.Answers.push_back(false);
        m_prompts.Answers.push_back(false);  // keep running
        trigger("TLB_Export");
        QVERIFY(refused);
        QVERIFY(window().isVisible());
        QCOMPARE(control<QLabel>("LBL_Status")->text(),
                 QStringLiteral("Status: Extract Complete!"));
        // All 300000 rows arrive, so the refused close did not cut the run short.
        QCOMPARE(TestDb(m_targetString).Scalar("SELECT COUNT(*) FROM A"), std::string("300000"));
    }

    void saveNewOpenAndTheRecentMenu() {
        window().StartWith(m_sourceString);
        connectTarget(m_targetString);
        tick("B");
        control<QCheckBox>("CHK_DeleteRecs")->setChecked(true);
        control<QCheckBox>("CHK_Stream")->setChecked(true);
        control<QSpinBox>("SE_Jobs")->setValue(3);
        control<QCheckBox>("CHK_CreateKeys")->setChecked(true);
        control<QCheckBox>("CHK_MoveSequences")->setChecked(false);
        // An ampersand of the path's own must survive the menu's accelerator markers.
        const QString file = QString::fromStdString(path("copy & b.etf").string());
        m_prompts.FileNames.push_back(file);
        // With no template yet, Save acts as Save As and asks for a file.
        trigger("TLB_Save");  // no template yet: Save As
        QCOMPARE(m_prompts.FileDialogsShown.back().Title, QStringLiteral("Save Template"));
        // The template path, its name on the panel, and an unmodified window all follow the save.
        QCOMPARE(window().TemplateFile().FilePath, file.toStdString());
        QCOMPARE(panels()[3], QStringLiteral(" Template: copy & b.etf"));
        QVERIFY(!window().Modified());

        // New brings every option back to its default: no connections, the database destination,
        // one job, sequences moved, no template, and a status box with only its empty line.
        trigger("TLB_New");
        QCOMPARE(control<QLabel>("LBL_ExportFrom")->text(), QStringLiteral("NONE"));
        QCOMPARE(control<QLabel>("LBL_ExportTo")->text(), QStringLiteral("NONE"));
        QCOMPARE(tables()->count(), 0);
        QVERIFY(control<QRadioButton>("RB_ODBC")->isChecked());
        QVERIFY(!control<QCheckBox>("CHK_DeleteRecs")->isChecked());
        QVERIFY(!control<QCheckBox>("CHK_Stream")->isChecked());
        QCOMPARE(control<QSpinBox>("SE_Jobs")->value(), 1);
        QVERIFY(!control<QCheckBox>("CHK_CreateKeys")->isChecked());
        QVERIFY(control<QCheckBox>("CHK_MoveSequences")->isChecked());
        QCOMPARE(panels()[3], QStringLiteral(" Template: NONE"));
        QCOMPARE(ShownLines(*control<QTextEdit>("RE_Status")), QStringList{""});

        // The Recent menu lists it; choosing it asks two logins, the source first.
        auto* templateMenu = control<QMenu>("MNU_Template");
        // aboutToShow is emitted by hand so that the Recent submenu holds its entries before they
        // are read.
        QMetaObject::invokeMethod(templateMenu, "aboutToShow");
        const auto recent = control<QMenu>("MNU_Recent")->actions();
        QCOMPARE(recent.size(), 1);
        // A single & in a menu text marks a shortcut, so the path's own & shows doubled.
        QCOMPARE(recent[0]->text(), QString(file).replace("&", "&&"));
        // Two logins are queued, each accepted with an empty user and password. Opening asks for
        // the source's login first, then the target's.
        m_prompts.Logins.push_back({true, "", ""});
        m_prompts.Logins.push_back({true, "", ""});
        recent[0]->trigger();
        QCOMPARE(m_prompts.LoginsShown.size(), size_t(2));
        QCOMPARE(m_prompts.LoginsShown[0].DSN, path("source.db").string());
        QCOMPARE(m_prompts.LoginsShown[1].DSN, path("target.db").string());
        // B comes back ticked, every option saved comes back, and the window opens unmodified.
        QCOMPARE(tableEntries(), (QStringList{"A", "B*", "C"}));
        QVERIFY(control<QCheckBox>("CHK_DeleteRecs")->isChecked());
        QVERIFY(control<QCheckBox>("CHK_Stream")->isChecked());
        QCOMPARE(control<QSpinBox>("SE_Jobs")->value(), 3);
        QVERIFY(control<QCheckBox>("CHK_CreateKeys")->isChecked());
        QVERIFY(!control<QCheckBox>("CHK_MoveSequences")->isChecked());
        QVERIFY(control<QRadioButton>("RB_ODBC")->isChecked());
        QVERIFY(!window().Modified());
        // The settings file's recent list holds this template and nothing else.
        QCOMPARE(RecentFiles(window().SettingsPath()),
                 std::vector<std::string>{file.toStdString()});
        QVERIFY(m_prompts.Messages.empty());
    }

    void openAFileTemplateConnectsOnlyTheSource() {
        window().StartWith(m_sourceString);
        tick("A");
        m_prompts.FileNames.push_back(QString::fromStdString(path("out.sql").string()));
        control<QAction>("EDT_FileButton")->trigger();
        // Index 6 is simply a value other than the default, checked again after reopening.
        control<QComboBox>("CB_DBEngine")->setCurrentIndex(6);
        control<QCheckBox>("CHK_TrimText")->setChecked(true);
        control<QSpinBox>("SE_MaxErrors")->setValue(25);
        m_prompts.FileNames.push_back(QString::fromStdString(path("file.etf").string()));
        trigger("MNU_SaveAs");
        // New clears the options before the reopen, so their return proves they came from the
        // file.
        trigger("TLB_New");
        QVERIFY(!control<QCheckBox>("CHK_TrimText")->isChecked());
        QCOMPARE(control<QSpinBox>("SE_MaxErrors")->value(), 0);

        m_prompts.FileNames.push_back(QString::fromStdString(path("file.etf").string()));
        // One login is queued: with a file destination only the source connects.
        m_prompts.Logins.push_back({true, "", ""});
        trigger("TLB_Open");
        QCOMPARE(m_prompts.FileDialogsShown.back().Title, QStringLiteral("Select Template"));
        QCOMPARE(m_prompts.LoginsShown.size(), size_t(1));
        QVERIFY(control<QRadioButton>("RB_File")->isChecked());
        QCOMPARE(control<QLineEdit>("EDT_File")->text(),
                 QString::fromStdString(path("out.sql").string()));
        QVERIFY(control<QComboBox>("CB_DBEngine")->isEnabled());
        QCOMPARE(control<QComboBox>("CB_DBEngine")->currentIndex(), 6);
        // The options of the export come back with the template.
        QVERIFY(control<QCheckBox>("CHK_TrimText")->isChecked());
        QCOMPARE(control<QSpinBox>("SE_MaxErrors")->value(), 25);
        QCOMPARE(tableEntries(), (QStringList{"A*", "B", "C"}));
        QCOMPARE(control<QLabel>("LBL_ExportTo")->text(), QStringLiteral("NONE"));
    }

    void aTemplateGivenAtStartIsOpened() {
        window().StartWith(m_sourceString);
        tick("C");
        m_prompts.FileNames.push_back(QString::fromStdString(path("start.etf").string()));
        trigger("MNU_SaveAs");
        // The window is destroyed, so the next window() builds a fresh one that starts from the
        // template's path.
        m_window.reset();

        m_prompts.Logins.push_back({true, "", ""});
        // A template path is given at start instead of a connection string. The one queued login
        // is for its source.
        window().StartWith(path("start.etf").string());
        QCOMPARE(tableEntries(), (QStringList{"A", "B", "C*"}));
        QCOMPARE(panels()[3], QStringLiteral(" Template: start.etf"));
    }

    // A template that would run statements on connecting is opened only when the user agrees,
    // having been told what would run.
    void aTemplateThatWouldRunCodeAsksFirst() {
        // The source's driver properties carry an InitStmt, a statement that would run on
        // connecting.
        const std::string source =
            "Provider=MSDASQL.1;Extended Properties=\"DRIVER={SQLite3};Database=" +
            path("source.db").string() + ";InitStmt={DELETE FROM A}\"";
        // Written in binary mode with CRLF lines, so the file has exactly these bytes on every
        // platform.
        std::ofstream(path("hostile.etf"), std::ios::binary)
            << "[Database Options]\r\nDSNFrom=" << source
            << "\r\nODBCDestination=0\r\nFileName=" << path("out.sql").string() << "\r\n";
        // Declining the question leaves the source unconnected and the list empty.
        m_prompts.Answers.push_back(false);
        window().StartWith(path("hostile.etf").string());
        QCOMPARE(m_prompts.Questions.size(), size_t(1));
        // The question shows the statement without its braces.
        QVERIFY(m_prompts.Questions[0].contains(QStringLiteral("InitStmt=DELETE FROM A")));
        QVERIFY(!window().SourceConnection().Connected());
        QCOMPARE(tables()->count(), 0);
    }

    // "Save changes before doing export?" can be cancelled: nothing starts.
    void theQuestionBeforeAnExportCanBeCancelled() {
        TestDb source(m_sourceString);
        source.Numbered("A", 3);
        window().StartWith(m_sourceString);
        connectTarget(m_targetString);
        tick("A");
        // name is a field of A. Changing its replacement marks the window modified, so Export asks
        // about saving.
        const auto name = fieldRow(QStringLiteral("name"));
        QVERIFY(name.has_value());
        name->setText(4, QStringLiteral("changed"));
        QVERIFY(window().Modified());
        const QString before = control<QLabel>("LBL_Status")->text();
        // The next question is answered with Cancel rather than yes or no.
        m_prompts.CancelNext = true;
        trigger("TLB_Export");
        QCOMPARE(m_prompts.Questions.back(), QString::fromLatin1(kSaveBeforeExport));
        // Nothing started: the status is unchanged, there are no errors, and the window is still
        // modified.
        QCOMPARE(control<QLabel>("LBL_Status")->text(), before);
        QVERIFY(!window().ErrorCount());
        QVERIFY(window().Modified());
        // Answered, the export runs.
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        QVERIFY(control<QLabel>("LBL_Status")->text() != before);
    }

    // The search box shows the tables whose name holds what is typed; ticks stay as they are.
    void theSearchBoxNarrowsTheList() {
        window().StartWith(m_sourceString);
        tick("B");
        auto* list = control<QListView>("CBL_Tables");
        // A lowercase "b" shows B, so the search ignores case. A and C are hidden.
        control<QLineEdit>("EDT_TableSearch")->setText(QStringLiteral("b"));
        QVERIFY(list->isRowHidden(0));
        QVERIFY(!list->isRowHidden(1));
        QVERIFY(list->isRowHidden(2));
        control<QLineEdit>("EDT_TableSearch")->clear();
        for (int row = 0; row < 3; ++row)
            QVERIFY(!list->isRowHidden(row));
        // Once the search is cleared every row shows again, and B is still the only table ticked.
        QCOMPARE(tableEntries(), (QStringList{"A", "B*", "C"}));
    }

    // Connecting the target keeps the selection made on the source's list.
    void connectingTheTargetKeepsTheSelection() {
        window().StartWith(m_sourceString);
        tick("B");
        tables()->setCurrentRow(1);
        // B is moved to the top and its replacement value set before the target connects.
        // Connecting must keep both.
        control<QPushButton>("BTN_MoveUp")->click();
        const auto name = fieldRow(QStringLiteral("name"));
        QVERIFY(name.has_value());
        name->setText(4, QStringLiteral("hidden"));
        connectTarget(m_targetString);
        QCOMPARE(tableEntries(), (QStringList{"B*", "A", "C"}));
        QCOMPARE(window().Schema().FindTable("B")->FindField("name")->ReplacementValue,
                 std::string("hidden"));
        QCOMPARE(panels()[2], QStringLiteral(" Tables to Export: 1"));
    }

    // The usual keys reach the commands: Ctrl+O opens a template, F5 refreshes the list.
    void theKeyboardReachesTheCommands() {
        window().StartWith(m_sourceString);
        window().show();
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        // nullopt answers the file dialog with no choice, so Ctrl+O opens nothing.
        m_prompts.FileNames.push_back(std::nullopt);  // the dialog is left without a choice
        QTest::keyClick(&window(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(m_prompts.FileDialogsShown.size(), size_t(1));
        QCOMPARE(m_prompts.FileDialogsShown.back().Title, QStringLiteral("Select Template"));
        // Table D is added outside the window. F5 must read the source again, which makes 4
        // tables.
        TestDb(m_sourceString).Numbered("D", 1);
        QTest::keyClick(&window(), Qt::Key_F5);
        QCOMPARE(tables()->count(), 4);
    }

    // Tab goes through the controls as they stand, from the source's Connect on (not an
    // unlabelled radio button), every control it reaches has a name a screen reader can say,
    // and F4 in the file box chooses the file.
    void tabFollowsTheLayoutAndEveryControlHasAName() {
        window().StartWith(m_sourceString);
        tick("A");
        tables()->setCurrentRow(0);
        window().show();
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        // The chain starts from the control that holds focus on activation and follows Tab until
        // focus comes back round, at most 40 steps.
        QStringList chain{QApplication::focusWidget()->objectName()};
        QStringList unnamed;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            if (focused->objectName() == chain.front())
                break;
            chain << focused->objectName();
            const auto* button = qobject_cast<QAbstractButton*>(focused);
            // A control counts as named if it has an accessible name or is a button with text.
            if (focused->accessibleName().isEmpty() && !(button && !button->text().isEmpty()))
                unnamed << focused->objectName();
        }
        QCOMPARE(chain, (QStringList{"BTN_ConnExportFrom", "RB_ODBC", "BTN_ConnExportTo",
                                     "BTN_CheckTarget", "EDT_File", "CB_DBEngine",
                                     "CHK_DeleteRecs", "CHK_Stream", "SE_Jobs", "CHK_TrimText",
                                     "CHK_FollowKeys", "CHK_CreateKeys", "CHK_MoveSequences",
                                     "CHK_SystemTables", "CHK_Views", "CHK_SystemViews",
                                     "CHK_Synonyms", "SE_MaxErrors", "CMB_ExistingRows",
                                     "RE_Status", "CHK_Tables", "EDT_TableSearch", "BTN_MoveUp",
                                     "BTN_MoveDown", "CBL_Tables", "LV_Fields",
                                     "EDT_RowFilter", "BTN_CountRows", "CHK_Dependents"}));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
        // The file destination enables EDT_File. F4 there opens the file dialog, which is answered
        // with no choice.
        control<QRadioButton>("RB_File")->click();
        control<QLineEdit>("EDT_File")->setFocus();
        m_prompts.FileNames.push_back(std::nullopt);
        QTest::keyClick(control<QLineEdit>("EDT_File"), Qt::Key_F4);
        QCOMPARE(m_prompts.FileDialogsShown.size(), size_t(1));
    }

    // The label of a connection may be cut; its tooltip names the whole connection.
    void aConnectionLabelTellsTheWholeConnection() {
        window().StartWith(m_sourceString);
        QCOMPARE(control<QLabel>("LBL_ExportFrom")->toolTip(),
                 QString::fromStdString(m_sourceString));
        connectTarget(m_targetString);
        QVERIFY(control<QLabel>("LBL_ExportTo")->toolTip().contains(QStringLiteral("target.db")));
        // The tooltip is cleared along with the target connection.
        control<QRadioButton>("RB_File")->click();  // disconnects the target
        QCOMPARE(control<QLabel>("LBL_ExportTo")->toolTip(), QString());
    }

    void destinationSwitchesAndRefreshRules() {
        window().StartWith(m_sourceString);
        // Started with only a source, the destination is the file.
        QVERIFY(control<QRadioButton>("RB_File")->isChecked());
        connectTarget(m_targetString);
        QVERIFY(control<QRadioButton>("RB_ODBC")->isChecked());
        // Disconnecting the target keeps the lists; with RB_ODBC the refresh then does nothing.
        tick("A");
        // Clicking the target's button while it is connected disconnects it.
        control<QPushButton>("BTN_ConnExportTo")->click();
        QCOMPARE(control<QLabel>("LBL_ExportTo")->text(), QStringLiteral("NONE"));
        QCOMPARE(tableEntries(), (QStringList{"A*", "B", "C"}));
        trigger("TLB_Refresh");
        QCOMPARE(tableEntries(), (QStringList{"A*", "B", "C"}));
        // Choosing the file disconnects the target; a refresh rebuilds the list unticked.
        connectTarget(m_targetString);
        control<QRadioButton>("RB_File")->click();
        QCOMPARE(control<QLabel>("LBL_ExportTo")->text(), QStringLiteral("NONE"));
        QVERIFY(!window().TargetConnection().Connected());
        // With the file destination, the target's Connect button is disabled.
        QVERIFY(!control<QPushButton>("BTN_ConnExportTo")->isEnabled());
        trigger("TLB_Refresh");
        QCOMPARE(tableEntries(), (QStringList{"A", "B", "C"}));
        // Disconnecting the source empties both lists.
        tick("B");
        control<QPushButton>("BTN_ConnExportFrom")->click();
        QCOMPARE(tables()->count(), 0);
        QCOMPARE(fields()->topLevelItemCount(), 0);
        QCOMPARE(panels()[1], QStringLiteral(" Table Count: 0"));
    }

    // There is no StartWith, so the window begins with nothing connected.
    void cancellingTheDialogsChangesNothing() {
        // nullopt cancels the data source dialog.
        m_prompts.ConnectionStrings.push_back(std::nullopt);
        control<QPushButton>("BTN_ConnExportFrom")->click();
        QCOMPARE(control<QLabel>("LBL_ExportFrom")->text(), QStringLiteral("NONE"));
        QVERIFY(!window().SourceConnection().Connected());
        // The window counts as modified here even though nothing was connected.
        QVERIFY(window().Modified());
        // Cancelling the Save As of a Save saves nothing.
        m_prompts.FileNames.push_back(std::nullopt);
        trigger("TLB_Save");
        QVERIFY(window().TemplateFile().FilePath.empty());
        QVERIFY(window().Modified());
        QVERIFY(m_prompts.Messages.empty());
    }

    // A server that takes the connection and never answers: the window stays live while it
    // waits, tells what it waits for, and Stop Waiting gives the window back unconnected.
    void connectingToAServerThatNeverAnswersCanBeStopped() {
        const LoopbackListener listener;
        QVERIFY(listener.Port() > 0);
        // The listener takes connections on a loopback port, and this string points a connection
        // at that port.
        const std::string silent = SilentServerString(listener.Port());
        int ticks = 0;
        QTimer ticking;
        // A 20 ms timer counts turns of the event loop while the window connects. At least 20
        // ticks means about 400 ms of a live loop.
        QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
        ticking.start(20);
        bool dialogShown = false;
        // After one second the waiting dialog, FRM_Connecting, is checked and then cancelled.
        QTimer::singleShot(1000, &window(), [&] {
            auto* waiting = window().findChild<QProgressDialog*>(QStringLiteral("FRM_Connecting"));
            dialogShown = waiting && waiting->isVisible() &&
                          waiting->labelText().startsWith(QStringLiteral("Connecting to"));
            if (waiting)
                waiting->cancel();
        });
        window().StartWith(m_sourceString);
        connectTarget(silent);
        ticking.stop();
        QVERIFY(dialogShown);
        // The window handled its events all the while it waited.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QCOMPARE(control<QLabel>("LBL_ExportTo")->text(), QStringLiteral("NONE"));
        QVERIFY(!window().TargetConnection().Connected());
        QVERIFY(m_prompts.Messages.empty());
    }

    void theDataSourceDialogsLoginIsTheOnlyOne() {
        // The user and password typed in the data source dialog connect; no second login.
        m_prompts.ConnectionStrings.push_back(m_sourceString + ";User ID=u1");
        control<QPushButton>("BTN_ConnExportFrom")->click();
        QVERIFY(m_prompts.LoginsShown.empty());
        // The source's connection string keeps the user typed in the dialog.
        QCOMPARE(window().SourceConnection().ConnectionString(), m_sourceString + ";User ID=u1");
        QVERIFY(window().SourceConnection().Connected());
        QCOMPARE(control<QLabel>("LBL_ExportFrom")->text(),
                 QString::fromStdString(path("source.db").string()));
    }

    void helpAndAnErrorOfACommandShowAMessageAndTheWindowGoesOn() {
        // General1 is the Help command. Its message is Information.
        trigger("General1");
        QCOMPARE(m_prompts.Messages.back().first, QStringLiteral("Help not implemented!"));
        QCOMPARE(m_prompts.Messages.back().second, MessageKind::Information);
        // A template that cannot be read: the error is shown, the window stays usable.
        std::ofstream(path("broken.etf"), std::ios::binary)
            << "[Table Info]\r\nTableCount=1\r\nTableName1=A\r\n"
            << "[TableName1]\r\nExport=1\r\nGrayed=0\r\nFieldCount=1\r\n"
            << "FieldName1=id,yes,0,1,\r\n";
        // Reading this template's field line is expected to fail with an integer conversion error,
        // shown as an Error message.
        m_prompts.FileNames.push_back(QString::fromStdString(path("broken.etf").string()));
        trigger("TLB_Open");
        QCOMPARE(m_prompts.Messages.back().second, MessageKind::Error);
        QVERIFY(m_prompts.Messages.back().first.contains(
            QStringLiteral("is not a valid integer value")));
        // The failed open leaves the window unmodified, and a new start still lists three tables.
        QVERIFY(!window().Modified());
        control<QRadioButton>("RB_File")->click();
        window().StartWith(m_sourceString);
        QCOMPARE(tables()->count(), 3);
    }

    // The field grid's columns fit: Replacement Value whole at the first size, and every
    // column starting on screen at 900 by 520.
    void theFieldGridFitsSmallWindows() {
        window().StartWith(m_sourceString);
        tick("A");
        tables()->setCurrentRow(0);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        auto* grid = control<QTreeView>("LV_Fields");
        QHeaderView* header = grid->header();
        const int replacement = FieldGridModel::Replacement;
        // After a short wait for the layout, the Replacement Value section's start plus 16 pixels
        // of margin plus the title's width must fit in the viewport.
        QTest::qWait(20);
        // The title with the section's margins.
        QVERIFY2(header->sectionViewportPosition(replacement) + 16 +
                         header->fontMetrics().horizontalAdvance(QStringLiteral("Replacement Value")) <=
                     grid->viewport()->width(),
                 "Replacement Value is cut at the first size");
        window().resize(900, 520);
        QTest::qWait(20);
        for (int column = 0; column < header->count(); ++column) {
            // Each column must start at least 24 pixels inside the viewport's width.
            QVERIFY2(header->sectionViewportPosition(column) + 24 <= grid->viewport()->width(),
                     qPrintable(QStringLiteral("column %1 is off screen").arg(column)));
        }
        // Replacement Value keeps its title whole; the others give way.
        QVERIFY2(header->sectionViewportPosition(replacement) + 16 +
                         header->fontMetrics().horizontalAdvance(QStringLiteral("Replacement Value")) <=
                     grid->viewport()->width(),
                 "Replacement Value is cut at 900 by 520");
        // No control of the connection box lies over another, and every option shows whole.
        const auto boxed = control<QGroupBox>("GroupBox1")->findChildren<QWidget*>(
            QString(), Qt::FindDirectChildrenOnly);
        // Each pair of visible direct children of GroupBox1 is compared, once in each order.
        for (const QWidget* a : boxed) {
            for (const QWidget* b : boxed) {
                QVERIFY2(a == b || !a->isVisible() || !b->isVisible() ||
                             !a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + QStringLiteral(" over ") + b->objectName()));
            }
        }
        // Every checkbox in GroupBox2 is at least as wide as its size hint, so no text is cut.
        for (const QCheckBox* option :
             control<QGroupBox>("GroupBox2")->findChildren<QCheckBox*>())
            QVERIFY2(option->width() >= option->sizeHint().width(), qPrintable(option->text()));
        const auto* checkAll = control<QCheckBox>("CHK_Tables");
        QVERIFY2(checkAll->width() >= checkAll->sizeHint().width(), "Check/Uncheck All is cut");
        const QWidget* list = control<QAbstractItemView>("CBL_Tables");
        QVERIFY(list->width() >= 150);
        // A long field name is cut rather than pushing the other columns off.
        TestDb(m_sourceString)
            .Exec("CREATE TABLE L (a_field_name_far_too_long_for_any_grid_column_to_show INTEGER, "
                  "x TEXT)");
        // Refresh picks up the new table L.
        trigger("TLB_Refresh");
        tick("L");
        tables()->setCurrentRow(tableEntries().indexOf(QStringLiteral("L*")));
        QTest::qWait(20);
        QCOMPARE(grid->model()->rowCount(), 2);
        // Even with L's long field name, Replacement Value still starts 24 pixels inside the
        // viewport.
        QVERIFY(header->sectionViewportPosition(replacement) + 24 <= grid->viewport()->width());
    }

    void theWindowSizeIsStoredOnClose() {
        // With no stored settings the window opens at 1113 by 640.
        QCOMPARE(window().size(), QSize(1113, 640));
        window().show();
        window().resize(900, 520);
        QVERIFY(window().close());
        // Closing writes the size under MAIN, and a new window reads it back.
        IniStore settings(window().SettingsPath());
        QCOMPARE(settings.ReadInteger("MAIN", "WindowWidth", 0), 900);
        QCOMPARE(settings.ReadInteger("MAIN", "WindowHeight", 0), 520);
        m_window.reset();
        QCOMPARE(window().size(), QSize(900, 520));
    }

    // The PostgreSQL test server's connection string, reached through another port.
    static std::string pgThroughPort(int port) {
        // The value after "PORT=", up to the next ";", is replaced, and the result is wrapped as
        // an OLE DB string. For example, "PORT=5433;" with 6000 becomes "PORT=6000;".
        std::string odbc = qEnvironmentVariable("VORLANEX_TEST_PG_CONN").toStdString();
        const size_t at = odbc.find("PORT=") + 5;
        odbc.replace(at, odbc.find(';', at) - at, std::to_string(port));
        return OleDbString(odbc);
    }

    // The target's table is locked by another session, so the run's DELETE waits in the
    // driver: Cancel still acts at once, the waiting statement is stopped, and the target
    // keeps its rows. A window held by the driver would take the click only once the lock
    // went, ten seconds on, and by then the rows would be gone.
    void cancelActsWhileADriverCallWaits() {
        const auto pgString = ServerConnectionStringIfSet(Engine::PostgreSQL);
        QVERIFY2(pgString, "VORLANEX_TEST_PG_CONN is not set: start scripts/test-servers");
        // The server's table gets 2 rows and the source's gets 1000.
        TestDb server(*pgString);
        server.Numbered("window_locked", 2);
        TestDb(m_sourceString).Numbered("window_locked", 1000);
        window().StartWith(m_sourceString);
        connectTarget(*pgString);
        tick("window_locked");
        control<QCheckBox>("CHK_DeleteRecs")->setChecked(true);
        // A second session holds an exclusive lock on the table inside a transaction, so the run's
        // DELETE has to wait.
        TestDb holder(*pgString);
        holder.Connection().BeginTrans();
        holder.Exec("LOCK TABLE window_locked IN ACCESS EXCLUSIVE MODE");
        std::atomic<bool> released{false};
        // The lock is released after about ten seconds (100 sleeps of 100 ms) unless stop is
        // requested first. released records whether that happened.
        std::jthread release([&](std::stop_token stop) {
            for (int i = 0; i < 100 && !stop.stop_requested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = true;
            holder.Connection().RollbackTrans();
        });
        QElapsedTimer sinceCancel;
        // Cancel comes 1.5 seconds in, while the DELETE waits.
        QTimer::singleShot(1500, &window(), [&] {
            sinceCancel.start();
            trigger("TLB_Cancel");
        });
        m_prompts.Answers.push_back(false);
        m_prompts.Answers.push_back(true);  // delete the target's rows
        trigger("TLB_Export");
        const qint64 took = sinceCancel.elapsed();
        // released would be true if the run had ended only once the lock was lifted.
        QVERIFY2(!released, "the run ended only when the lock went");
        release.request_stop();
        release.join();
        qInfo("Cancel to the run's end while the driver waited: %lld ms", took);
        QCOMPARE(control<QLabel>("LBL_Status")->text(),
                 QStringLiteral("Status: Extract Cancelled"));
        QVERIFY(control<QAction>("TLB_Export")->isEnabled());
        // The target keeps its 2 rows, so the waiting DELETE never took effect.
        QCOMPARE(server.Scalar("SELECT COUNT(*) FROM window_locked"), std::string("2"));
        server.Exec("DROP TABLE window_locked");
    }

    // A target server that stops answering while the run waits on it: closing, once asked,
    // does not wait for the driver. The window goes a second later and the program ends
    // without the run.
    void closingDoesNotWaitForAServerThatStoppedAnswering() {
        const auto pgString = ServerConnectionStringIfSet(Engine::PostgreSQL);
        QVERIFY2(pgString, "VORLANEX_TEST_PG_CONN is not set: start scripts/test-servers");
        TestDb(*pgString).Numbered("window_stalled", 0);
        TestDb(m_sourceString).Numbered("window_stalled", 1000);
        // The target is reached through the proxy's own port, given by pgThroughPort, so that
        // Stall() can stop the traffic during the run.
        StallingProxy proxy(qEnvironmentVariableIntValue("VORLANEX_TEST_PG_PORT"));
        QElapsedTimer sinceClose;
        qint64 took = -1;
        MainWindowOptions options;
        options.ProgramFolder = m_folder;
        options.Prompts = &m_prompts;
        // Called when the window ends without waiting for the run. It records the time since close
        // and cuts the proxy.
        options.EndWithoutTheRun = [&] {
            took = sinceClose.elapsed();
            proxy.Cut();
        };
        m_window = std::make_unique<TFRM_Main>(options);
        window().StartWith(m_sourceString);
        connectTarget(pgThroughPort(proxy.Port()));
        QVERIFY(window().TargetConnection().Connected());
        tick("window_stalled");
        window().show();
        proxy.Stall();
        QTimer::singleShot(500, &window(), [&] {
            sinceClose.start();
            window().close();
        });
        m_prompts.Answers.push_back(false);
        m_prompts.Answers.push_back(true);  // stop it and close
        trigger("TLB_Export");
        qInfo("Close to the window gone while the server did not answer: %lld ms", took);
        // took stays -1 unless EndWithoutTheRun was called.
        QVERIFY2(took >= 0, "the window waited for the driver");
        QVERIFY(!window().isVisible());
        QVERIFY(!window().IsRunning());
        TestDb(*pgString).Exec("DROP TABLE window_stalled");
    }

    // Two tables at once into a server: both arrive, and the status log tells them in the
    // list's order, whichever finished first.
    void tablesAtOnceIntoAServerKeepTheirOrderInTheLog() {
        const auto pgString = ServerConnectionStringIfSet(Engine::PostgreSQL);
        QVERIFY2(pgString, "VORLANEX_TEST_PG_CONN is not set: start scripts/test-servers");
        TestDb server(*pgString);
        server.Numbered("window_jobs_big", 0);
        server.Numbered("window_jobs_small", 0);
        // The big table is listed first and takes longest, so the small one can finish first. The
        // log must still show big before small.
        TestDb(m_sourceString).Numbered("window_jobs_big", 120000);
        TestDb(m_sourceString).Numbered("window_jobs_small", 10);
        window().StartWith(m_sourceString);
        connectTarget(*pgString);
        tick("window_jobs_big");
        tick("window_jobs_small");
        // Two jobs let both tables run at the same time.
        control<QSpinBox>("SE_Jobs")->setValue(2);
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        QCOMPARE(resultLine(), QStringLiteral("green:-- 0 error(s) found!"));
        QCOMPARE(server.Scalar("SELECT COUNT(*) FROM window_jobs_big"), std::string("120000"));
        QCOMPARE(server.Scalar("SELECT COUNT(*) FROM window_jobs_small"), std::string("10"));
        const QStringList lines = ShownLines(*control<QTextEdit>("RE_Status"));
        const qsizetype at = lines.indexOf(QStringLiteral("*Exporting Records"));
        QVERIFY2(at >= 0, qPrintable(lines.join('\n')));
        QCOMPARE(lines.mid(at + 1, 2), (QStringList{"window_jobs_big: |red:120000",
                                                    "window_jobs_small: |red:10"}));
        server.Exec("DROP TABLE window_jobs_big");
        server.Exec("DROP TABLE window_jobs_small");
    }

    void aServerSourceFillsTheListAndCopies() {
        const auto pgString = ServerConnectionStringIfSet(Engine::PostgreSQL);
        QVERIFY2(pgString, "VORLANEX_TEST_PG_CONN is not set: start scripts/test-servers");
        const std::string& pg = *pgString;
        TestDb server(pg);
        server.Numbered("window_source", 80);
        window().StartWith(pg);
        QVERIFY2(m_prompts.Messages.empty(), qPrintable(messages().join('\n')));
        // The engine is read from the connection itself, so the source is reported as PostgreSQL.
        QCOMPARE(window().ConnInfo().SourceEngine, DatabaseEngine::PostgreSQL);
        // A connection made from a driver is named by the driver and where it reaches.
        QCOMPARE(control<QLabel>("LBL_ExportFrom")->text(),
                 QStringLiteral("PostgreSQL Unicode on 127.0.0.1:%1/%2")
                     .arg(qEnvironmentVariable("VORLANEX_TEST_PG_PORT"),
                          qEnvironmentVariable("VORLANEX_TEST_PG_DB")));
        QVERIFY(tableEntries().contains(QStringLiteral("window_source")));
        connectTarget(m_targetString);
        TestDb(m_targetString).Numbered("window_source", 0);
        tick("window_source");
        // id has an icon in column 0 and cannot be edited in column 1, as for a key field.
        QCOMPARE(fieldRow(QStringLiteral("id"))->icon(0).isNull(), false);
        QVERIFY(!window().LV_FieldsEditing(0, 1));  // id is the key
        m_prompts.Answers.push_back(false);
        trigger("TLB_Export");
        QCOMPARE(resultLine(), QStringLiteral("green:-- 0 error(s) found!"));
        QCOMPARE(TestDb(m_targetString).Scalar("SELECT COUNT(*) FROM window_source"),
                 std::string("80"));
        server.Exec("DROP TABLE window_source");
    }
};

}  // namespace vorlanex::testing

// QTEST_MAIN makes the application object and runs the private slots in order, with init() before
// and cleanup() after each test.
QTEST_MAIN(vorlanex::testing::MainWindowTest)
#include "MainWindowTest.moc"
