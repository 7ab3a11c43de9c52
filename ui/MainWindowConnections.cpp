// The connection panel: connecting and disconnecting source and target, the destination.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <QPushButton>
#include <QRadioButton>

#include <exception>

#include "db/EngineDetection.h"
#include "db/OdbcConnectionString.h"
#include "model/ConnectionString.h"
#include "model/NameCompare.h"
#include "ui/Connecting.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/Prompts.h"
#include "ui/SchemaModels.h"
#include "ui/Scopes.h"
#include "ui/TableListWidget.h"

namespace vorlanex {

namespace {
constexpr const char* kGreen = "font-weight: bold; color: rgb(0, 128, 0);";
constexpr const char* kRed = "font-weight: bold; color: rgb(255, 0, 0);";
}  // namespace

std::unique_ptr<db::IConnection>& TFRM_Main::connection(Side side) {
    return side == Side::Source ? m_source : m_target;
}

QPushButton* TFRM_Main::connectButton(Side side) const {
    return side == Side::Source ? m_connFrom : m_connTo;
}

QLabel* TFRM_Main::connectionLabel(Side side) const {
    return side == Side::Source ? m_exportFrom : m_exportTo;
}

void TFRM_Main::BTN_ConnExportFromClick() {
    if (m_source->Connected())
        DisconnectDatabase(Side::Source, true);
    else
        ConnectWithPrompt(Side::Source);
    m_modified = true;
}

void TFRM_Main::BTN_ConnExportToClick() {
    if (m_target->Connected()) {
        DisconnectDatabase(Side::Target, true);
    } else {
        ConnectWithPrompt(Side::Target);
        selectODBC(true);
    }
    m_modified = true;
}

namespace {

// What a connection is called beside its button: its data source, or for a connection made from
// a driver, the driver and the server, port and database it reaches. Empty when the string names
// neither.
std::string connectionName(const std::string& connectionString) {
    std::string name = GetDataSource(connectionString);
    if (!IsBlank(name))
        return name;
    try {
        const auto odbc = db::OdbcItemsOf(connectionString);
        if (const auto dsn = db::FindItem(odbc, "DSN"); dsn && !IsBlank(*dsn))
            return *dsn;
        std::string where = db::FindItem(odbc, "SERVER").value_or("");
        if (const auto port = db::FindItem(odbc, "PORT"); port && !where.empty())
            where += ":" + *port;
        if (const auto database = db::FindItem(odbc, "DATABASE"))
            where += (where.empty() ? "" : "/") + *database;
        name = db::FindItem(odbc, "DRIVER").value_or("");
        if (!where.empty())
            name += (name.empty() ? "" : " on ") + where;
    } catch (const std::exception&) {
        // A string that cannot be read has no name to show.
    }
    return name;
}

}  // namespace

void TFRM_Main::showConnected(Side side, const std::string& label) {
    QPushButton* button = connectButton(side);
    button->setText(QString::fromLatin1(kDisconnect));
    button->setIcon(icons::Connected(true));
    QLabel* caption = connectionLabel(side);
    caption->setText(QString::fromStdString(
        IsBlank(label) ? connectionName(connection(side)->ConnectionString()) : label));
    caption->setStyleSheet(QString::fromLatin1(kGreen));
    // The label may be cut; the tooltip names the whole connection, without its password.
    caption->setToolTip(
        QString::fromStdString(StoredConnectionString(connection(side)->ConnectionString())));
}

bool TFRM_Main::openLive(Side side) {
    std::unique_ptr<db::IConnection>& conn = connection(side);
    const std::string connectionString = conn->ConnectionString();
    std::unique_ptr<db::IConnection> opened = OpenWhileLive(
        this, connectionString, QString::fromStdString(GetDataSource(connectionString)));
    if (!opened)
        return false;
    conn = std::move(opened);
    return true;
}

void TFRM_Main::ConnectWithPrompt(Side side) {
    db::IConnection& conn = *connection(side);
    const auto chosen = m_options.Prompts->PromptConnectionString(this, conn.ConnectionString());
    if (!chosen)
        return;
    // The data source dialog asked for the user and the password already: no second login.
    try {
        conn.SetConnectionString(*chosen);
        if (!openLive(side))
            return;
        showConnected(side, GetDataSource(*chosen));
        DetectSourceEngine();
        // Connecting the target leaves the source's list as the user made it: ticks, order and
        // field settings stay.
        RefreshTableList(side == Side::Target && m_schema.CountTables(kCountAll) > 0);
    } catch (const std::exception& error) {
        m_options.Prompts->ShowMessage(this, QString::fromStdString(error.what()),
                                       MessageKind::Plain);
    }
}

void TFRM_Main::ConnectWithString(const std::string& connectionString) {
    try {
        if (!connectionString.empty())
            m_source->SetConnectionString(connectionString);
        if (!openLive(Side::Source))
            return;
        showConnected(Side::Source, GetDataSource(connectionString));
        QCoreApplication::processEvents();
        DetectSourceEngine();
        RefreshTableList(false);
        UpdateStatusBar();
    } catch (const std::exception& error) {
        m_options.Prompts->ShowMessage(this, QString::fromStdString(error.what()),
                                       MessageKind::Plain);
    }
}

void TFRM_Main::ConnectFromTemplate(Side side) {
    db::IConnection& conn = *connection(side);
    const std::string stored = conn.ConnectionString();
    LoginRequest login;
    // A connection made from a driver is named by the driver and where it reaches; a template
    // string that names nothing is not attempted at all.
    login.DSN = connectionName(stored);
    if (IsBlank(login.DSN))
        return;
    login.UserID = GetUserID(stored);
    if (!m_options.Prompts->Login(this, login))
        return;
    try {
        conn.SetConnectionString(ApplyLogin(stored, login.UserID, login.Password));
        if (!openLive(side))
            return;
        showConnected(side, login.DSN);
        QCoreApplication::processEvents();
        DetectSourceEngine();
        RefreshTableList(true);
    } catch (const std::exception& error) {
        m_options.Prompts->ShowMessage(this, QString::fromStdString(error.what()),
                                       MessageKind::Plain);
    }
}

void TFRM_Main::DisconnectDatabase(Side side, bool recreate) {
    // A closed, fresh object takes the old one's place even when the window closes, so that
    // nothing can reach a released connection.
    auto& conn = connection(side);
    conn->Close();
    conn = db::CreateConnection();
    QPushButton* button = connectButton(side);
    button->setIcon(icons::Connected(false));
    button->setText(QString::fromLatin1(kConnect));
    QLabel* caption = connectionLabel(side);
    caption->setText(QString::fromLatin1(kNone));
    caption->setToolTip(QString());
    caption->setStyleSheet(QString::fromLatin1(kRed));
    if (recreate && !m_source->Connected()) {
        m_tableModel->Clear();
        clearFieldGrid();
        // The table count must not go on showing the entries just removed.
        UpdateStatusBar();
    }
}

void TFRM_Main::DetectSourceEngine() {
    m_connInfo.SourceEngine = GetConnectionEngine(m_source->ConnectionString());
}

// Selecting a radio button runs its handler when it becomes selected; clearing runs nothing.
void TFRM_Main::selectODBC(bool odbc) {
    QRadioButton* button = odbc ? m_odbc : m_file;
    if (button->isChecked())
        return;
    {
        const ProgramChange change(m_fillingControls);
        button->setChecked(true);
    }
    if (odbc)
        RB_ODBCClick();
    else
        RB_FileClick();
}

void TFRM_Main::RB_ODBCClick() {
    m_fileEdit->setEnabled(false);
    m_fileEdit->clear();
    m_engine->setEnabled(false);
    m_connTo->setEnabled(true);
}

void TFRM_Main::RB_FileClick() {
    DisconnectDatabase(Side::Target, true);
    m_connTo->setEnabled(false);
    m_engine->setEnabled(true);
    m_fileEdit->setEnabled(true);
    UpdateStatusBar();
}

void TFRM_Main::EDT_FilePropertiesButtonClick() {
    FileDialogOptions options;
    options.Title = QStringLiteral("Save Output File As");
    options.Filter = QStringLiteral("SQL Text File (*.sql)");
    options.DefaultSuffix = QStringLiteral("sql");
    options.InitialFolder = QDir::currentPath();
    const auto chosen = m_options.Prompts->SaveFileName(this, options);
    if (!chosen)
        return;
    m_fileEdit->setText(*chosen);
    if (m_source->Connected() && m_tables->count() == 0)
        RefreshTableList(false);
    m_modified = true;
}

}  // namespace vorlanex
