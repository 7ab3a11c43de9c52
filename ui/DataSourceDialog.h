#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;

namespace vorlanex {

// Where the user chooses a data source: an SQLite database file, an ODBC data source of the
// machine, an ODBC driver with server, port and database, or a whole connection string.
class DataSourceDialog : public QDialog {
    Q_OBJECT
public:
    enum Page { SQLiteFile = 0, OdbcDataSource = 1, OdbcDriver = 2, ConnectionText = 3 };

    explicit DataSourceDialog(QWidget* parent = nullptr);

    // Opens on the page that fits the string, filled in from it.
    void SetConnectionString(const std::string& connectionString);
    // The string of the current page, with the login typed here.
    std::string ConnectionString() const;

    // Opens a connection with what is entered and shows the outcome below the pages.
    void TestConnection();

private:
    std::string pageString() const;
    void browseSQLiteFile();
    void accept() override;

    QTabWidget* m_pages;
    QLineEdit* m_sqliteFile;
    QTreeWidget* m_dataSources;
    QComboBox* m_driver;
    QLineEdit* m_server;
    QLineEdit* m_port;
    QLineEdit* m_database;
    QPlainTextEdit* m_text;
    QLineEdit* m_userID;
    QLineEdit* m_password;
    QLabel* m_result;
};

}  // namespace vorlanex
