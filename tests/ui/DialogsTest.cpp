// The login dialog and the data source dialog, on their own.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>

#include "WindowTestSupport.h"
#include "ui/DataSourceDialog.h"
#include "ui/LoginDialog.h"

namespace vorlanex::testing {

// Each test builds its own TFRM_UserIDPass or DataSourceDialog and works it through controls found
// by object name, so nothing is shared between tests and no main window is involved.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the DSN and user to preset, the text LBL_DSN must then show, and the object
    // name of the control that must hold focus. In the last row both values are only spaces: the
    // label shows "N/A" and focus goes to the user box, so a user made of spaces counts as no
    // user.
    void loginShowsTheDataSourceAndFocusesThePassword_data() {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("focus");
        QTest::newRow("both known") << "Payroll"
                                    << "u1"
                                    << "Payroll"
                                    << "EDT_Password";
        QTest::newRow("no user") << "Payroll"
                                 << ""
                                 << "Payroll"
                                 << "EDT_UserID";
        QTest::newRow("blank data source") << "  "
                                           << " "
                                           << "N/A"
                                           << "EDT_UserID";
    }
    void loginShowsTheDataSourceAndFocusesThePassword() {
        QFETCH(QString, dsn);
        QFETCH(QString, user);
        QFETCH(QString, shown);
        QFETCH(QString, focus);
        // DSN and UserID are set before show(), so the dialog is expected to read them when it is
        // shown, not when it is built.
        TFRM_UserIDPass dialog;
        dialog.DSN = dsn.toStdString();
        dialog.UserID = user.toStdString();
        dialog.show();
        // Focus goes only to a window that is exposed, so the test waits for that before checking
        // focus.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Database Login"));
        QCOMPARE(Named<QLabel>(dialog, "LBL_DSN")->text(), shown);
        // QTRY_COMPARE polls for a while, because focus can settle an event loop turn after
        // exposure.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(Named<QLineEdit>(dialog, "EDT_Password")->echoMode(), QLineEdit::Password);
    }

    void loginOkTakesTheTextsAsTyped() {
        TFRM_UserIDPass dialog;
        dialog.UserID = "old";
        dialog.show();
        // The spaces and the semicolon check that the fields take the boxes' text as it stands,
        // with nothing trimmed or escaped on the way.
        Named<QLineEdit>(dialog, "EDT_UserID")->setText(QStringLiteral(" new "));
        Named<QLineEdit>(dialog, "EDT_Password")->setText(QStringLiteral("p;w "));
        // The click needs no running event loop: the result and both fields can be read straight
        // after it.
        Named<QPushButton>(dialog, "BTN_OK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.UserID, std::string(" new "));
        QCOMPARE(dialog.Password, std::string("p;w "));
        // BTN_OK is the default button, so Enter in either box accepts the dialog.
        QVERIFY(Named<QPushButton>(dialog, "BTN_OK")->isDefault());
    }

    // Rows pair a connection string with the tab the dialog must open on and the string it must
    // give back. The driver row shows that a string may not come back as given: "Persist Security
    // Info=False" is added after the provider.
    void theDataSourceDialogOpensOnThePageThatFitsAndGivesTheStringBack_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("returned");
        QTest::newRow("sqlite") << "Provider=SQLite;Data Source=/tmp/a b.db"
                                << int(DataSourceDialog::SQLiteFile)
                                << "Provider=SQLite;Data Source=/tmp/a b.db";
        QTest::newRow("dsn-less driver")
            << "Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};"
               "SERVER=127.0.0.1;PORT=5433;DATABASE=shop\""
            << int(DataSourceDialog::OdbcDriver)
            << "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"DRIVER="
               "{PostgreSQL Unicode};SERVER=127.0.0.1;PORT=5433;DATABASE=shop\"";
        QTest::newRow("other provider")
            << "Provider=MSDAORA;Data Source=orcl" << int(DataSourceDialog::ConnectionText)
            << "Provider=MSDAORA;Data Source=orcl";
        // The ODBC provider with a data source the dialog does not list opens on the plain text
        // page, not on the driver page.
        QTest::newRow("unlisted data source")
            << "Provider=MSDASQL.1;Data Source=nowhere" << int(DataSourceDialog::ConnectionText)
            << "Provider=MSDASQL.1;Data Source=nowhere";
        // A User ID already in the string survives the round trip through the SQLite page.
        QTest::newRow("user kept")
            << "Provider=SQLite;Data Source=x.db;User ID=u1" << int(DataSourceDialog::SQLiteFile)
            << "Provider=SQLite;Data Source=x.db;User ID=u1";
    }
    void theDataSourceDialogOpensOnThePageThatFitsAndGivesTheStringBack() {
        QFETCH(QString, given);
        QFETCH(int, page);
        QFETCH(QString, returned);
        DataSourceDialog dialog;
        dialog.SetConnectionString(given.toStdString());
        // The page is carried as an int so that the dialog's page enumerators compare with
        // QTabWidget::currentIndex.
        QCOMPARE(Named<QTabWidget>(dialog, "PC_DataSource")->currentIndex(), page);
        QCOMPARE(QString::fromStdString(dialog.ConnectionString()), returned);
    }

    void aLoginTypedInTheDataSourceDialogIsApplied() {
        DataSourceDialog dialog;
        dialog.SetConnectionString("Provider=SQLite;Data Source=x.db");
        Named<QLineEdit>(dialog, "EDT_DataSourceUserID")->setText(QStringLiteral("u2"));
        Named<QLineEdit>(dialog, "EDT_DataSourcePassword")->setText(QStringLiteral("secret"));
        // The typed login is added after the data source as its own keys, user first and then
        // password.
        QCOMPARE(dialog.ConnectionString(),
                 std::string("Provider=SQLite;Data Source=x.db;User ID=u2;Password=secret"));
    }

    void testConnectionShowsSuccessOrTheDriversMessage() {
        QTemporaryDir dir;
        const std::string file = (dir.path() + QStringLiteral("/t.db")).toStdString();
        // An empty file is made, so the first test has an existing file to open.
        std::ofstream(file).close();
        DataSourceDialog dialog;
        dialog.SetConnectionString("Provider=SQLite;Data Source=" + file);
        Named<QPushButton>(dialog, "BTN_TestConnection")->click();
        QCOMPARE(Named<QLabel>(dialog, "LBL_TestResult")->text(),
                 QStringLiteral("Test connection succeeded."));
        // The same dialog is given a path that does not exist. The check asks only that the
        // failure text names the path, so the wording can be the driver's own.
        dialog.SetConnectionString("Provider=SQLite;Data Source=" + file + ".missing");
        Named<QPushButton>(dialog, "BTN_TestConnection")->click();
        const QString failure = Named<QLabel>(dialog, "LBL_TestResult")->text();
        QVERIFY2(failure.contains(QStringLiteral(".missing")), qPrintable(failure));
    }
};

}  // namespace vorlanex::testing

// QTEST_MAIN makes the application object and runs the private slots in the order they are
// declared.
QTEST_MAIN(vorlanex::testing::DialogsTest)
#include "DialogsTest.moc"
