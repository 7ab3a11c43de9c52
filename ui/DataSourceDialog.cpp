/*
 * The dialog builds a connection string on one of four tab pages, added in the order of the Page
 * enum, because SetConnectionString and pageString treat the tab index as a Page.
 * SetConnectionString parses a given string to pick and fill a page. pageString builds the current
 * page's string, or an empty string when the page holds no choice. ConnectionString adds the user
 * ID and password typed below the pages. TestConnection opens and closes a connection with that
 * string, and accept refuses to close while pageString is empty.
 */
#include "ui/DataSourceDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "db/DataSources.h"
#include "db/Database.h"
#include "db/OdbcConnectionString.h"
#include "model/ConnectionString.h"
#include "model/NameCompare.h"
#include "ui/Connecting.h"

namespace vorlanex {

namespace {

// Both ODBC pages start their string with this prefix.
constexpr const char* kOdbcPrefix = "Provider=MSDASQL.1;Persist Security Info=False;";

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// An ODBC value in braces when it holds a character that would end or quote it.
std::string odbcValue(const std::string& value) {
    if (value.find_first_of(";{}=\"' ") == std::string::npos)
        return value;
    std::string braced = "{";
    for (char c : value) {
        braced += c;
        if (c == '}')
            braced += '}';
    }
    return braced + "}";
}

// A value in double quotes, doubling the quotes inside it.
std::string doubleQuoted(const std::string& value) {
    std::string result = "\"";
    for (char c : value) {
        result += c;
        if (c == '"')
            result += '"';
    }
    return result + "\"";
}

bool isSQLiteProvider(const std::string& connection) {
    // rfind at position 0 is a starts-with test on the UpperAZ form of the provider, so it matches
    // any provider whose name begins with SQLITE.
    return UpperAZ(GetProvider(connection)).rfind("SQLITE", 0) == 0;
}

}  // namespace

DataSourceDialog::DataSourceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DataSourceDialog"));
    setWindowTitle(QStringLiteral("Data Source"));
    resize(520, 420);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PC_DataSource"));

    // The tabs must be added in the order SQLiteFile, OdbcDataSource, OdbcDriver, ConnectionText
    // to match the Page enum.
    auto* sqlitePage = new QWidget;
    auto* sqliteLayout = new QVBoxLayout(sqlitePage);
    sqliteLayout->addWidget(new QLabel(
        QStringLiteral("An SQLite database file. The file must exist; it is never created."),
        sqlitePage));
    auto* fileRow = new QHBoxLayout;
    m_sqliteFile = new QLineEdit(sqlitePage);
    m_sqliteFile->setObjectName(QStringLiteral("EDT_SQLiteFile"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), sqlitePage);
    browse->setObjectName(QStringLiteral("BTN_BrowseSQLite"));
    connect(browse, &QPushButton::clicked, this, &DataSourceDialog::browseSQLiteFile);
    fileRow->addWidget(m_sqliteFile);
    fileRow->addWidget(browse);
    sqliteLayout->addLayout(fileRow);
    sqliteLayout->addStretch();
    m_pages->addTab(sqlitePage, QStringLiteral("SQLite File"));

    auto* dsnPage = new QWidget;
    auto* dsnLayout = new QVBoxLayout(dsnPage);
    m_dataSources = new QTreeWidget(dsnPage);
    m_dataSources->setObjectName(QStringLiteral("LV_DataSources"));
    m_dataSources->setHeaderLabels({QStringLiteral("Data Source"), QStringLiteral("Driver")});
    m_dataSources->setRootIsDecorated(false);
    // The list is filled only here, so SetConnectionString can select only data sources listed at
    // construction.
    for (const auto& entry : db::ListDataSources(db::DataSourceScope::All))
        new QTreeWidgetItem(m_dataSources, {text(entry.Name), text(entry.Description)});
    m_dataSources->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    dsnLayout->addWidget(m_dataSources);
    m_pages->addTab(dsnPage, QStringLiteral("ODBC Data Source"));

    auto* driverPage = new QWidget;
    auto* driverForm = new QFormLayout(driverPage);
    m_driver = new QComboBox(driverPage);
    m_driver->setObjectName(QStringLiteral("CB_Driver"));
    // Editable, so a driver not in the list can be typed; pageString reads currentText.
    m_driver->setEditable(true);
    for (const auto& entry : db::ListDrivers())
        m_driver->addItem(text(entry.Name));
    m_server = new QLineEdit(QStringLiteral("127.0.0.1"), driverPage);
    m_server->setObjectName(QStringLiteral("EDT_Server"));
    m_port = new QLineEdit(driverPage);
    m_port->setObjectName(QStringLiteral("EDT_Port"));
    m_database = new QLineEdit(driverPage);
    m_database->setObjectName(QStringLiteral("EDT_Database"));
    driverForm->addRow(QStringLiteral("Driver:"), m_driver);
    driverForm->addRow(QStringLiteral("Server:"), m_server);
    driverForm->addRow(QStringLiteral("Port:"), m_port);
    driverForm->addRow(QStringLiteral("Database:"), m_database);
    m_pages->addTab(driverPage, QStringLiteral("ODBC Driver"));

    auto* textPage = new QWidget;
    auto* textLayout = new QVBoxLayout(textPage);
    textLayout->addWidget(new QLabel(
        QStringLiteral("The whole connection string, for any other provider:"), textPage));
    m_text = new QPlainTextEdit(textPage);
    m_text->setObjectName(QStringLiteral("EDT_ConnectionString"));
    textLayout->addWidget(m_text);
    m_pages->addTab(textPage, QStringLiteral("Connection String"));

    // The login rows sit outside the tabs and apply to whichever page is current.
    auto* login = new QFormLayout;
    m_userID = new QLineEdit(this);
    m_userID->setObjectName(QStringLiteral("EDT_DataSourceUserID"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("EDT_DataSourcePassword"));
    m_password->setEchoMode(QLineEdit::Password);
    login->addRow(QStringLiteral("User ID:"), m_userID);
    login->addRow(QStringLiteral("Password:"), m_password);

    auto* test = new QPushButton(QStringLiteral("Test Connection"), this);
    test->setObjectName(QStringLiteral("BTN_TestConnection"));
    connect(test, &QPushButton::clicked, this, &DataSourceDialog::TestConnection);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("LBL_TestResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Wired to the override rather than QDialog::accept so that an empty choice is refused.
    connect(buttons, &QDialogButtonBox::accepted, this, &DataSourceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(login);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test);
    testRow->addWidget(m_result, 1);
    layout->addLayout(testRow);
    layout->addWidget(buttons);
}

// The user ID is filled even from an empty string, which otherwise leaves the pages as built. The
// password is never filled. An SQLite provider opens the file page. An ODBC string whose Extended
// Properties hold a DRIVER and no DSN opens the driver page. An ODBC string without Extended
// Properties opens the data source page if its name matches a listed one, ignoring case. Every
// other string, including one with a DSN or an unlisted name, opens the text page as it stands.
void DataSourceDialog::SetConnectionString(const std::string& connection) {
    m_userID->setText(text(GetUserID(connection)));
    if (connection.empty())
        return;
    if (isSQLiteProvider(connection)) {
        m_sqliteFile->setText(text(GetDataSource(connection)));
        m_pages->setCurrentIndex(SQLiteFile);
        return;
    }
    if (IsODBCConnection(connection)) {
        const auto items = db::ParseOleDbConnectionString(connection);
        const auto extended = db::FindItem(items, "Extended Properties");
        if (extended) {
            const auto odbc = db::ParseOdbcConnectionString(*extended);
            // A DSN beside the driver cannot be shown on the driver page, so such a string falls
            // through to the text page.
            if (const auto driver = db::FindItem(odbc, "DRIVER");
                driver && !db::FindItem(odbc, "DSN")) {
                m_driver->setCurrentText(text(*driver));
                m_server->setText(text(db::FindItem(odbc, "SERVER").value_or("")));
                m_port->setText(text(db::FindItem(odbc, "PORT").value_or("")));
                m_database->setText(text(db::FindItem(odbc, "DATABASE").value_or("")));
                m_pages->setCurrentIndex(OdbcDriver);
                return;
            }
        } else {
            // A name not found in the list falls through to the text page.
            const QString name = text(GetDataSource(connection));
            for (int i = 0; i < m_dataSources->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = m_dataSources->topLevelItem(i);
                if (item->text(0).compare(name, Qt::CaseInsensitive) == 0) {
                    m_dataSources->setCurrentItem(item);
                    m_pages->setCurrentIndex(OdbcDataSource);
                    return;
                }
            }
        }
    }
    m_text->setPlainText(text(connection));
    m_pages->setCurrentIndex(ConnectionText);
}

// An empty result means the current page holds no choice; accept and TestConnection rely on this.
std::string DataSourceDialog::pageString() const {
    switch (m_pages->currentIndex()) {
        case SQLiteFile:
            // Only this emptiness test trims the path; the path is appended as typed.
            if (m_sqliteFile->text().trimmed().isEmpty())
                return {};
            return "Provider=SQLite;Data Source=" + m_sqliteFile->text().toStdString();
        case OdbcDataSource: {
            const QTreeWidgetItem* item = m_dataSources->currentItem();
            if (!item)
                return {};
            return std::string(kOdbcPrefix) + "Data Source=" + item->text(0).toStdString();
        }
        case OdbcDriver: {
            const std::string driver = m_driver->currentText().trimmed().toStdString();
            if (driver.empty())
                return {};
            std::string odbc = "DRIVER={" + driver + "}";
            const auto add = [&](const char* key, const QLineEdit* edit) {
                const std::string value = edit->text().trimmed().toStdString();
                if (!value.empty())
                    odbc += std::string(";") + key + "=" + odbcValue(value);
            };
            add("SERVER", m_server);
            add("PORT", m_port);
            add("DATABASE", m_database);
            return std::string(kOdbcPrefix) + "Extended Properties=" + doubleQuoted(odbc);
        }
        // The ConnectionText page, trimmed.
        default:
            return m_text->toPlainText().trimmed().toStdString();
    }
}

// The page string is returned unchanged when it is empty, when no login is typed, or when the user
// equals the string's own user ID and no password is typed. Otherwise ApplyLogin writes the login
// into it.
std::string DataSourceDialog::ConnectionString() const {
    const std::string connection = pageString();
    const std::string user = m_userID->text().toStdString();
    const std::string password = m_password->text().toStdString();
    if (connection.empty() || (user.empty() && password.empty()) ||
        (user == GetUserID(connection) && password.empty()))
        return connection;
    std::string result = ApplyLogin(connection, user, password);
    // Without a password only the user is set: the login dialog asks for the password next, and
    // an empty password item would stay in the string beside the one typed there.
    constexpr std::string_view kEmptyPassword = ";Password=";
    // Only a password item at the very end of the string is removed.
    if (password.empty() && result.ends_with(kEmptyPassword))
        result.resize(result.size() - kEmptyPassword.size());
    return result;
}

// Tests the string with the login, unlike accept, which checks only the page string. A null result
// from OpenWhileLive means waiting was stopped, shown in the default colour. An exception's text
// is shown in red.
void DataSourceDialog::TestConnection() {
    const std::string connection = ConnectionString();
    if (connection.empty()) {
        m_result->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        m_result->setText(QStringLiteral("Choose a data source first."));
        return;
    }
    try {
        auto test = OpenWhileLive(this, connection, QString::fromStdString(connection));
        if (!test) {
            m_result->setStyleSheet(QString());
            m_result->setText(QStringLiteral("Stopped waiting for the data source to answer."));
            return;
        }
        // The connection is closed at once; only whether it opens is tested.
        test->Close();
        m_result->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0);"));
        m_result->setText(QStringLiteral("Test connection succeeded."));
    } catch (const std::exception& error) {
        m_result->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        m_result->setText(QString::fromStdString(error.what()));
    }
}

// The dialog starts from the path already entered. Cancelling returns an empty name, which leaves
// the field as it was.
void DataSourceDialog::browseSQLiteFile() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("SQLite Database"), m_sqliteFile->text(),
        QStringLiteral("SQLite databases (*.db *.sqlite *.sqlite3);;All files (*)"));
    if (!file.isEmpty())
        m_sqliteFile->setText(file);
}

void DataSourceDialog::accept() {
    // Checks the page string, so a typed login alone does not count as a choice.
    if (pageString().empty()) {
        m_result->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        m_result->setText(QStringLiteral("Choose a data source first."));
        return;
    }
    QDialog::accept();
}

}  // namespace vorlanex
