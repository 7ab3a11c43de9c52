// The table view, the About box and the viewers, opened from the real main window.
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <functional>

#include "WindowTestSupport.h"
#include "ui/AboutBox.h"
#include "ui/QueryTableModel.h"
#include "ui/TableView.h"

namespace vorlanex::testing {

// Receives the URLs the About box opens instead of the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void open(const QUrl& url) { Urls << url; }
};

class AuxiliaryWindowsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::filesystem::path m_folder;
    ScriptedPrompts m_prompts;
    std::unique_ptr<TFRM_Main> m_window;
    std::string m_sourceString;
    std::string m_targetString;
    AboutInfo m_about;
    LocaleFormats m_locale;

    std::filesystem::path path(const char* name) const { return m_folder / name; }
    TFRM_Main& window() {
        if (!m_window) {
            MainWindowOptions options;
            options.ProgramFolder = m_folder;
            options.Prompts = &m_prompts;
            options.Locale = m_locale;
            options.About = m_about;
            m_window = std::make_unique<TFRM_Main>(options);
        }
        return *m_window;
    }
    template <typename T>
    T* control(const char* name) {
        return Named<T>(window(), name);
    }
    void connectBoth() {
        control<QRadioButton>("RB_File")->click();
        window().StartWith(m_sourceString);
        m_prompts.ConnectionStrings.push_back(m_targetString);
        window().BTN_ConnExportToClick();
    }
    void select(const QString& table) {
        const ViewProbe tables(control<QAbstractItemView>("CBL_Tables"));
        const auto found = tables.find(table);
        QVERIFY(found.has_value());
        tables.setCurrentItem(*found);
    }
    // Runs the command, and inside the modal window it opens, the check, then closes it.
    void withModal(const std::function<void()>& command,
                   const std::function<void(QDialog&)>& check) {
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            check(*dialog);
            dialog->reject();
        });
        command();
        QVERIFY(seen);
    }
    struct Shown {
        QString Panels;
        int SourceRows = -1;
        int TargetRows = -1;
        QString Title;
    };
    // Opens the table view on the selected table and reads it once loaded.
    Shown viewTable() {
        Shown shown;
        withModal([&] { window().POP_ViewTableClick(); },
                  [&](QDialog& dialog) {
                      auto& view = static_cast<TFRM_TableView&>(dialog);
                      view.Timer1Timer();
                      shown.Title = view.windowTitle();
                      shown.Panels = Named<QLabel>(view, "SB_TableViewPanel0")->text() + " | " +
                                     Named<QLabel>(view, "SB_TableViewPanel1")->text();
                      for (auto [name, rows] : {std::pair{"GRD_Source", &shown.SourceRows},
                                                std::pair{"GRD_Target", &shown.TargetRows}}) {
                          auto* grid = Named<QTableView>(view, name);
                          *rows = grid->model() ? grid->model()->rowCount() : -1;
                      }
                  });
        return shown;
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = m_dir->path().toStdString();
        m_prompts = ScriptedPrompts();
        m_about = AboutInfo{QStringLiteral("2.5.0.17"), QString(), QString()};
        m_locale = LocaleFormats{};
        m_locale.ThousandSeparator = '.';
        m_sourceString = TestDb::SQLiteFile(path("source.db"));
        m_targetString = TestDb::SQLiteFile(path("target.db"));
        TestDb source(m_sourceString);
        source.Numbered("only_source", 12345);
        source.Numbered("both", 3);
        source.Exec("CREATE TABLE \"with blank\" (id INTEGER)");
        source.Exec("CREATE TABLE \"select\" (\"from\" INTEGER)");
        source.Exec("INSERT INTO \"select\" VALUES (1), (2)");
        source.Exec("CREATE TABLE media (id INTEGER, data BLOB, note TEXT)");
        source.Exec(
            "INSERT INTO media VALUES (1, X'00FF10275C00112233445566778899AABB', NULL), "
            "(2, X'', ''), (3, NULL, 'a' || char(10) || 'b')");
        TestDb target(m_targetString);
        target.Numbered("both", 2);
        target.Exec("CREATE TABLE \"select\" (\"from\" INTEGER)");
        target.Exec("INSERT INTO \"select\" VALUES (1)");
    }

    void cleanup() {
        m_window.reset();
        m_dir.reset();
        qunsetenv("VORLANEX_VIEWER");
    }

    void aTableOnlyInTheSourceShowsTheMessageOnceAndCountsZeroForTheTarget() {
        connectBoth();
        select(QStringLiteral("only_source"));
        const Shown shown = viewTable();
        QCOMPARE(shown.Title, QStringLiteral("Table View"));
        QCOMPARE(shown.Panels,
                 QStringLiteral("Table: only_source | Source/Target Record Count: 12.345 / 0"));
        QCOMPARE(m_prompts.Messages.size(), size_t(1));
        // The program's words, then the driver's.
        QCOMPARE(m_prompts.Messages[0].first,
                 QStringLiteral("Error while doing query: HY000: no such table: only_source"));
        QCOMPARE(m_prompts.Messages[0].second, MessageKind::Error);
        // Rows are read as the grid shows them, not all 12,345 at once.
        QVERIFY(shown.SourceRows > 0);
        QVERIFY(shown.SourceRows < 12345);
        QCOMPARE(shown.TargetRows, -1);
    }

    void bothSidesAndOnlyTheSourceConnected() {
        connectBoth();
        select(QStringLiteral("both"));
        QCOMPARE(viewTable().Panels,
                 QStringLiteral("Table: both | Source/Target Record Count: 3 / 2"));
        control<QRadioButton>("RB_File")->click();  // disconnects the target
        select(QStringLiteral("both"));
        QCOMPARE(viewTable().Panels,
                 QStringLiteral("Table: both | Source/Target Record Count: 3 / 0"));
        QVERIFY(m_prompts.Messages.empty());
    }

    void aNameThatNeedsQuotesIsQuoted() {
        connectBoth();
        select(QStringLiteral("select"));
        const Shown shown = viewTable();
        QVERIFY(m_prompts.Messages.empty());
        QCOMPARE(shown.Panels, QStringLiteral("Table: select | Source/Target Record Count: 2 / 1"));
        QCOMPARE(shown.SourceRows, 2);
        QCOMPARE(shown.TargetRows, 1);
    }

    void noCurrentEntryDoesNothing() {
        window().POP_ViewTableClick();  // would block on a modal window if it opened one
        QVERIFY(m_prompts.Messages.empty());
    }

    void cellsShowNullsBinariesAndLongTexts() {
        TestDb source(m_sourceString);
        auto connection = db::CreateConnection();
        connection->SetConnectionString(m_sourceString);
        connection->Open();
        auto query = connection->CreateQuery();
        query->SetSQL("SELECT id, data, note FROM media ORDER BY id");
        query->Open();
        QueryTableModel model(std::move(query));
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 3);
        const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
            return model.data(model.index(row, column), role);
        };
        QCOMPARE(cell(0, 1).toString(),
                 QStringLiteral("0x00FF10275C00112233445566778899AA… (17 bytes)"));
        QVERIFY(cell(0, 1, Qt::ToolTipRole).toString().contains(QStringLiteral("BB")));
        QCOMPARE(cell(1, 1).toString(), QStringLiteral("0x (0 bytes)"));
        // Numbers stand to the right, text to the left.
        QCOMPARE(cell(0, 0, Qt::TextAlignmentRole).toInt(),
                 static_cast<int>(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(cell(0, 2, Qt::TextAlignmentRole).toInt(),
                 static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(cell(0, 2).toString(), QStringLiteral("NULL"));
        QVERIFY(cell(0, 2, Qt::FontRole).value<QFont>().italic());
        QCOMPARE(cell(1, 2).toString(), QString());
        QVERIFY(!cell(1, 2, Qt::FontRole).isValid());
        QCOMPARE(cell(2, 1).toString(), QStringLiteral("NULL"));
        QCOMPARE(cell(2, 2, Qt::ToolTipRole).toString(), QStringLiteral("a\nb"));

        const std::string longText(5000, 'x');
        source.Exec("INSERT INTO media VALUES (4, NULL, '" + longText + "')");
        auto again = connection->CreateQuery();
        again->SetSQL("SELECT note FROM media WHERE id = 4");
        again->Open();
        QueryTableModel longModel(std::move(again));
        longModel.fetchMore({});
        const QModelIndex index = longModel.index(0, 0);
        QCOMPARE(longModel.data(index, Qt::DisplayRole).toString().size(),
                 QueryTableModel::kCellCharacters + 1);
        QCOMPARE(longModel.data(index, Qt::ToolTipRole).toString().size(), 5000);
    }

    void aFailureWhileScrollingKeepsTheRowsReadAndSaysWhy() {
        TestDb source(m_sourceString);
        source.Exec(
            "CREATE TABLE many AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
            "WHERE i < 400) SELECT i AS id FROM n");
        auto connection = db::CreateConnection();
        connection->SetConnectionString(m_sourceString);
        connection->Open();
        auto query = connection->CreateQuery();
        // Row 300 fails as it is read, as a row of a connection lost while scrolling would.
        query->SetSQL(
            "SELECT CASE WHEN id < 300 THEN id ELSE abs(id - 300 - 9223372036854775807 - 1) END "
            "FROM many");
        query->Open();
        QueryTableModel model(std::move(query));
        QSignalSpy failed(&model, &QueryTableModel::fetchFailed);
        model.fetchMore({});
        QCOMPARE(model.rowCount(), QueryTableModel::kBatchRows);
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 299);
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(failed.size(), 1);
        QVERIFY(model.FetchError().contains(QStringLiteral("integer overflow")));
        source.Exec("DROP TABLE many");
    }

    void theViewMenuEnablesWhatCanWork() {
        connectBoth();
        window().View1Click();
        QVERIFY(!control<QAction>("MNU_ErrorLog")->isEnabled());
        QVERIFY(!control<QAction>("POP_ErrorLog")->isEnabled());
        QVERIFY(!control<QAction>("MNU_SQLFile")->isEnabled());
        QVERIFY(!control<QAction>("MNU_ViewTables")->isEnabled());
        QVERIFY(!control<QAction>("MNU_Rejects")->isEnabled());
        QVERIFY(!control<QAction>("MNU_TempScript")->isEnabled());
        // An export into the target that logs an error.
        TestDb(m_targetString)
            .Exec(
                "CREATE TABLE only_source (id INTEGER PRIMARY KEY, name "
                "VARCHAR(40) CHECK (id <> 5))");
        select(QStringLiteral("only_source"));
        ViewProbe(Named<QAbstractItemView>(window(), "CBL_Tables"))
            .currentItem()
            ->setCheckState(Qt::Checked);
        m_prompts.Answers.push_back(false);
        window().TLB_ExportClick();
        QCOMPARE(window().ErrorCount(), 1);
        window().View1Click();
        QVERIFY(control<QAction>("MNU_ErrorLog")->isEnabled());
        QVERIFY(control<QAction>("POP_ErrorLog")->isEnabled());
        QVERIFY(control<QAction>("MNU_ViewTables")->isEnabled());
        // The target is the destination: the SQL file stays disabled even when it exists.
        QVERIFY(!control<QAction>("MNU_SQLFile")->isEnabled());
        // The statement that failed, and the script the run executed.
        QVERIFY(control<QAction>("MNU_Rejects")->isEnabled());
        QVERIFY(control<QAction>("MNU_TempScript")->isEnabled());
    }

    void theViewerGetsThePathAsOneArgument() {
        const QString record = QString::fromStdString(path("args.txt").string());
        const QString viewer = QString::fromStdString(path("viewer.sh").string());
        {
            std::ofstream script(viewer.toStdString());
            script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record.toStdString()
                   << ".part'\nmv '" << record.toStdString() << ".part' '" << record.toStdString()
                   << "'\n";
        }
        std::filesystem::permissions(viewer.toStdString(), std::filesystem::perms::owner_all);
        qputenv("VORLANEX_VIEWER", viewer.toUtf8());
        control<QRadioButton>("RB_File")->click();
        const std::string sqlFile = path("my script.sql").string();
        std::ofstream(sqlFile) << "-- nothing\r\n";
        m_prompts.FileNames.push_back(QString::fromStdString(sqlFile));
        window().EDT_FilePropertiesButtonClick();
        window().View1Click();
        QVERIFY(control<QAction>("MNU_SQLFile")->isEnabled());
        control<QAction>("MNU_SQLFile")->trigger();
        QTRY_VERIFY(QFile::exists(record));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("1\n") + QString::fromStdString(sqlFile) + QStringLiteral("\n"));
        QVERIFY(m_prompts.Messages.empty());
    }

    void aViewerThatCannotStartIsShown() {
        qputenv("VORLANEX_VIEWER", QByteArray("/nonexistent/viewer"));
        control<QAction>("MNU_ErrorLog")->trigger();
        QCOMPARE(m_prompts.Messages.size(), size_t(1));
        QVERIFY(m_prompts.Messages[0].first.contains(QStringLiteral("/nonexistent/viewer")));
        QCOMPARE(m_prompts.Messages[0].second, MessageKind::Error);
    }

    void theVersionHasFourNumbers_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("shown");
        QTest::newRow("four") << "2.5.0.17"
                              << "2.5.0.17";
        QTest::newRow("three") << "1.0.0"
                               << "1.0.0.0";
        QTest::newRow("two") << "3.1"
                             << "3.1.0.0";
    }
    void theVersionHasFourNumbers() {
        QFETCH(QString, project);
        QFETCH(QString, shown);
        QCOMPARE(VersionText(project), shown);
    }

    void theAboutBoxShowsTheBuildsOwnLinksOnly() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        const QString readme = QString::fromStdString(path("README.md").string());
        std::ofstream(readme.toStdString()) << "# Vorlanex\n";
        for (const QString& contact : {QString(), QStringLiteral("team@example.org")}) {
            m_about = AboutInfo{QStringLiteral("2.5.0.17"), contact, readme};
            m_window.reset();
            withModal([&] { trigger("MNU_About"); },
                      [&](QDialog& about) {
                          QCOMPARE(about.windowTitle(), QStringLiteral("About"));
                          QCOMPARE(Named<QLabel>(about, "LBL_ProgramName")->text(),
                                   QStringLiteral("Vorlanex"));
                          QVERIFY(Named<QLabel>(about, "LBL_Version")->text().contains("2.5.0.17"));
                          QCOMPARE(about.findChild<QLabel*>("LBL_Contact") != nullptr,
                                   !contact.isEmpty());
                          auto* website = Named<QLabel>(about, "LBL_Website");
                          emit website->linkActivated(QUrl::fromLocalFile(readme).toString());
                          if (auto* mail = about.findChild<QLabel*>("LBL_Version");
                              !contact.isEmpty())
                              emit mail->linkActivated(QStringLiteral("mailto:") + contact);
                      });
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCOMPARE(catcher.Urls.size(), 3);
        QCOMPARE(catcher.Urls[0], QUrl::fromLocalFile(readme));
        QCOMPARE(catcher.Urls[2], QUrl(QStringLiteral("mailto:team@example.org")));
        // The build's own: its version, and a README that exists.
        const AboutInfo built = BuildAboutInfo();
        QCOMPARE(built.Version, VersionText(QStringLiteral(VORLANEX_TEST_PROJECT_VERSION)));
        QVERIFY(QFile::exists(built.Website));
    }

private:
    void trigger(const char* action) { control<QAction>(action)->trigger(); }
};

}  // namespace vorlanex::testing

QTEST_MAIN(vorlanex::testing::AuxiliaryWindowsTest)
#include "AuxiliaryWindowsTest.moc"
