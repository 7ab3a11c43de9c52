// The template commands, the recent templates and the start-up parameter.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>

#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>

#include <exception>

#include "db/ConnectionCode.h"
#include "storage/SettingsFile.h"
#include "ui/MainWindow.h"
#include "ui/Prompts.h"
#include "ui/Scopes.h"
#include "ui/TableListWidget.h"

namespace vorlanex {

namespace {

// The filter both template file dialogs show; its extension is the same as the default suffix set
// below and the suffix that StartWith checks.
constexpr const char* kTemplateFilter = "ZT Didi Dovezid Template File (*.etf)";

// The Open and Save As dialogs: they start in the working folder on the current template.
FileDialogOptions templateDialog(const QString& title, const std::string& filePath) {
    // The dialog opens in the process's current folder and proposes the current template's path,
    // so Save As on a loaded template offers that same file; with no template the name is empty
    // and nothing is preselected.
    FileDialogOptions options;
    options.Title = title;
    options.Filter = QString::fromLatin1(kTemplateFilter);
    options.DefaultSuffix = QStringLiteral("etf");
    options.InitialFolder = QDir::currentPath();
    options.FileName = QString::fromStdString(filePath);
    return options;
}

// A menu caption shows "&" as an accelerator marker; a path keeps its own as "&&".
QString menuCaption(const std::string& path) {
    // For example, "R&D.etf" becomes "R&&D.etf", which the menu shows as written instead of
    // underlining the D.
    return QString::fromStdString(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

// Only an existing file whose suffix is "etf" in any case is loaded as a template; anything else,
// including a path to a missing .etf file, is treated as a connection string. For example,
// "C:\t\Copy.ETF" loads when it exists, while "DSN=Sales" connects.
void TFRM_Main::StartWith(const std::string& parameter) {
    const QFileInfo file(QString::fromStdString(parameter));
    if (file.suffix().compare(QStringLiteral("etf"), Qt::CaseInsensitive) == 0 && file.isFile()) {
        command([&] {
            // The absolute path is stored, so the template is found again even if the current
            // folder changes later.
            m_templateFile.FilePath = file.absoluteFilePath().toStdString();
            LoadTemplate();
        });
        return;
    }
    ConnectWithString(parameter);
}

// The toolbar's New forgets the file path, so a later Save asks for a name.
void TFRM_Main::TLB_NewClick() {
    NewTemplate(false);
}

// Resets the window to an empty template: both connections are dropped, ODBC is selected as the
// destination, options and controls return to their defaults, and the tables, progress and log are
// cleared. LoadTemplate passes true because it has just set the path it is about to read.
void TFRM_Main::NewTemplate(bool keepFilePath) {
    m_modified = false;
    DisconnectDatabase(Side::Target, true);
    DisconnectDatabase(Side::Source, true);
    selectODBC(true);
    // Nothing of the earlier template's settings (its masks' domain, its type rules) stays.
    m_miscOptions = MiscOptions{};
    {
        // Every control that code fills in this file is set inside a ProgramChange on
        // m_fillingControls.
        const ProgramChange change(m_fillingControls);
        m_file->setChecked(false);
        m_deleteRecs->setChecked(false);
        m_trimText->setChecked(false);
        m_followKeys->setChecked(false);
        m_createKeys->setChecked(false);
        m_stream->setChecked(false);
        // The defaults are one job, sequences moved, and a maximum error count of 0.
        m_jobs->setValue(1);
        m_moveSequences->setChecked(true);
        m_maxErrors->setValue(0);
    }
    m_engine->setEnabled(false);
    m_fileEdit->clear();
    m_schema.ClearTables();
    if (!keepFilePath)
        m_templateFile.FilePath.clear();
    UpdateStatusBar();
    m_progress->setValue(0);
    m_status.ClearLog();
}

// Cancelling leaves the current template and its path untouched; otherwise the path is set first,
// because LoadTemplate reads from it.
void TFRM_Main::MNU_OpenClick() {
    const auto chosen = m_options.Prompts->OpenFileName(
        this, templateDialog(QStringLiteral("Select Template"), m_templateFile.FilePath));
    if (!chosen)
        return;
    m_templateFile.FilePath = chosen->toStdString();
    LoadTemplate();
}

void TFRM_Main::MNU_SaveAsClick() {
    const auto chosen = m_options.Prompts->SaveFileName(
        this, templateDialog(QStringLiteral("Save Template"), m_templateFile.FilePath));
    if (!chosen)
        return;
    // The chosen path becomes the template's path, so a later Save writes there without asking.
    m_templateFile.FilePath = chosen->toStdString();
    SaveTemplate();
}

// A template that has never been saved or opened goes through Save As.
void TFRM_Main::MNU_SaveClick() {
    if (!m_templateFile.FilePath.empty())
        SaveTemplate();
    else
        MNU_SaveAsClick();
}

// The guards are destroyed in reverse order, so the file closes before m_modified is cleared. Both
// run even when writing throws, and the exception still reaches the caller. The recent list and
// the status bar are updated only when the write returns.
void TFRM_Main::SaveTemplate() {
    BusyCursor hourglass;
    struct Always {
        TFRM_Main& window;
        ~Always() { window.m_modified = false; }
    } always{*this};
    // If OpenFile throws, the Close guard does not exist yet, so CloseFile is not called.
    m_templateFile.OpenFile();
    struct Close {
        TZTTemplate& file;
        ~Close() { file.CloseFile(); }
    } close{m_templateFile};
    // The controls' current values are gathered into m_connInfo and m_miscOptions before they are
    // written.
    CollectSettings(m_connInfo, m_miscOptions);
    m_templateFile.WriteTemplate(m_connInfo, m_miscOptions, m_schema);
    SaveRecentFile(SettingsPath(), m_templateFile.FilePath);
    UpdateStatusBar();
}

void TFRM_Main::LoadTemplate() {
    BusyCursor hourglass;
    struct Always {
        TFRM_Main& window;
        ~Always() {
            window.UpdateStatusBar();
            window.m_modified = false;
        }
    } always{*this};
    // Keeps the path the caller has just set and resets everything else, so whatever the template
    // leaves out stays at its default.
    NewTemplate(true);
    {
        // The file is closed at the end of this block, before any question is asked or any
        // connection is made.
        m_templateFile.OpenFile();
        struct Close {
            TZTTemplate& file;
            ~Close() { file.CloseFile(); }
        } close{m_templateFile};
        m_templateFile.ReadDatabaseOptions(m_connInfo);
        m_templateFile.ReadMiscOptions(m_miscOptions);
        m_templateFile.ReadTables(m_schema);
    }
    // A template may come from anyone: what it would run on connecting runs only when the user
    // agrees, having read it.
    std::vector<std::string> code = db::CodeRunOnConnect(m_connInfo.DSNFrom);
    // The destination's connection string is checked only for an ODBC destination; a file
    // destination has no code to run.
    if (m_connInfo.ODBCDestination) {
        for (std::string& item : db::CodeRunOnConnect(m_connInfo.DSNTo))
            code.push_back(std::move(item));
    }
    // Each item goes on its own line of the question. Answering No resets the window and forgets
    // the path, so nothing of the refused template remains and the recent list is not updated.
    if (!code.empty()) {
        QString items;
        for (const std::string& item : code)
            items += QStringLiteral("\n") + QString::fromStdString(item);
        if (!m_options.Prompts->AskYesNo(this, QString::fromLatin1(kTemplateRunsCode).arg(items))) {
            NewTemplate(false);
            return;
        }
    }
    m_source->SetConnectionString(m_connInfo.DSNFrom);
    m_target->SetConnectionString(m_connInfo.DSNTo);
    m_fileEdit->setText(QString::fromStdString(m_connInfo.FileName));
    if (m_connInfo.ODBCDestination) {
        selectODBC(true);
    } else {
        {
            const ProgramChange change(m_fillingControls);
            m_odbc->setChecked(false);
        }
        selectODBC(false);
        // The file destination keeps the template's file name.
        m_fileEdit->setText(QString::fromStdString(m_connInfo.FileName));
    }
    {
        const ProgramChange change(m_fillingControls);
        // An engine value past the combo's entries selects nothing; for example, value 7 with 5
        // entries gives index -1.
        const int engine = EngineValue(m_connInfo.DBEngine);
        m_engine->setCurrentIndex(engine < m_engine->count() ? engine : -1);
        m_deleteRecs->setChecked(m_miscOptions.DeleteRecs);
        m_systemTables->setChecked(m_miscOptions.DisplaySystem);
        m_views->setChecked(m_miscOptions.DisplayViews);
        m_systemViews->setChecked(m_miscOptions.DisplaySystemViews);
        m_synonyms->setChecked(m_miscOptions.DisplaySynonyms);
        m_trimText->setChecked(m_miscOptions.TrimTextEnds);
        m_followKeys->setChecked(m_miscOptions.FollowKeys);
        m_createKeys->setChecked(m_miscOptions.CreateKeys);
        m_stream->setChecked(m_miscOptions.Stream);
        m_jobs->setValue(m_miscOptions.Jobs);
        m_moveSequences->setChecked(m_miscOptions.MoveSequences);
        m_maxErrors->setValue(m_miscOptions.MaxErrors);
        // The combo's index is the integer value of the Existing enum.
        m_existing->setCurrentIndex(static_cast<int>(m_miscOptions.Existing));
    }
    // The source is always connected. The target is connected only when the ODBC box is checked,
    // which the branch above set from ODBCDestination.
    ConnectFromTemplate(Side::Source);
    if (m_odbc->isChecked())
        ConnectFromTemplate(Side::Target);
    // Only a load that gets this far, past the question, joins the recent list.
    SaveRecentFile(SettingsPath(), m_templateFile.FilePath);
}

void TFRM_Main::MNU_TemplateClick() {
    // The submenu is rebuilt on each click; clearing it first keeps entries from piling up, and
    // the menu deletes the actions it owned along with their connections.
    m_recent->clear();
    for (const std::string& path : RecentFiles(SettingsPath())) {
        QAction* entry = m_recent->addAction(menuCaption(path));
        // The data holds the path unchanged, because the caption has its ampersands doubled.
        entry->setData(QString::fromStdString(path));
        connect(entry, &QAction::triggered, this, [this, entry] {
            command([this, entry] { RecentFileClick(entry->data().toString()); });
        });
    }
}

void TFRM_Main::RecentFileClick(const QString& path) {
    // Like the Open command, this sets the path before loading.
    m_templateFile.FilePath = path.toStdString();
    LoadTemplate();
}

}  // namespace vorlanex
