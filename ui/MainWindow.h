#pragma once

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "db/Database.h"
#include "export/ExportRun.h"
#include "export/RunHost.h"
#include "export/StatusDisplay.h"
#include "model/LocaleFormats.h"
#include "model/SchemaModel.h"
#include "model/SharedRecords.h"
#include "model/TypeCatalogue.h"
#include "storage/TemplateFile.h"
#include "ui/AboutBox.h"
#include "ui/CheckDialog.h"
#include "ui/RunThread.h"
#include "ui/StatusLogView.h"
#include "ui/SummaryDialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextEdit;
class QTreeView;

namespace vorlanex {

class IPrompts;
class TableListWidget;
class TableListModel;
class FieldGridModel;

inline constexpr const char* kProgramTitle = "Vorlanex";
inline constexpr const char* kHelpNotImplemented = "Help not implemented!";
inline constexpr const char* kSaveBeforeExport = "Save changes before doing export?";
inline constexpr const char* kConnect = "Connect";
inline constexpr const char* kDisconnect = "Disconnect";
inline constexpr const char* kNone = "NONE";
// The last run of the selection stopped: %1 tables it committed whole, %2 their names.
inline constexpr const char* kResumeQuestion =
    "The last run of this template stopped after committing %1 of its tables (%2). Resume it, "
    "copying only the tables it did not commit?";
inline constexpr const char* kDeleteBeforeExport =
    "The export deletes every row of these target tables before it copies:\n%1\n\nGo on?";
inline constexpr const char* kCloseDuringRun =
    "An export is under way. Stop it and close? What it committed stays; the table under way "
    "keeps what it executed.";
inline constexpr const char* kTemplateRunsCode =
    "This template's connections would load code or run statements when they connect:\n%1\n\n"
    "Open it and connect all the same?";
inline constexpr const char* kCheckNeedsTarget =
    "Connect a source and an ODBC target to check the ticked tables against the target.";

// What the window is given by the program that starts it.
struct MainWindowOptions {
    std::filesystem::path ProgramFolder;
    LocaleFormats Locale;
    // Answers every dialog and message box; the window does not own it.
    IPrompts* Prompts = nullptr;
    AboutInfo About = BuildAboutInfo();
    // Closing while a run's driver call will not give way ends the program without waiting for
    // the run; a test puts what it checks in its place.
    std::function<void()> EndWithoutTheRun;
};

// The main window: connections, options and status on the left, the table list and the field
// grid on the right. It owns the state that outlives one command and hosts the export run.
class TFRM_Main : public QMainWindow, private IRunHost {
    Q_OBJECT
public:
    explicit TFRM_Main(MainWindowOptions options, QWidget* parent = nullptr);
    ~TFRM_Main() override;

    // The start-up parameter: a connection string for the source, or an existing template.
    void StartWith(const std::string& parameter);

    // Commands, as the menus, the toolbar and the controls run them.
    void TLB_NewClick();
    void MNU_OpenClick();
    void MNU_SaveClick();
    void MNU_SaveAsClick();
    void MNU_TemplateClick();
    void RecentFileClick(const QString& path);
    void TLB_RefreshClick();
    void TLB_ExportClick();
    void TLB_CancelClick();
    void TLB_ViewClick();
    void View1Click();
    void MNU_ErrorLogClick();
    void MNU_SQLFileClick();
    void POP_ViewTableClick();
    void MNU_AboutClick();
    void General1Click();
    void Exit1Click();
    void BTN_ConnExportFromClick();
    void BTN_ConnExportToClick();
    void RB_ODBCClick();
    void RB_FileClick();
    void EDT_FilePropertiesButtonClick();
    void CBL_TablesClick();
    void CBL_TablesClickCheck(int row, bool ticked);
    void CHK_TablesPropertiesChange();
    void BTN_MoveUpClick();
    void BTN_MoveDownClick();
    // Checks the ticked tables against the target before an export and shows the findings.
    // runCheck does it with the options given.
    void BTN_CheckTargetClick();
    // Shows the ticked tables the target lacks as they would be created, their column types
    // open to change; on Create makes them and checks again.
    void BTN_CreateMissingClick();
    // Dragging an entry: the entry under the point accepts the drop unless it is the selected
    // one; the end of the drag moves the selected entry there.
    bool CBL_TablesDragOver(const QPoint& point);
    void CBL_TablesEndDrag();
    bool LV_FieldsEditing(int row, int column) const;

    void ConnectWithString(const std::string& connectionString);
    void RefreshTableList(bool keep);
    void LoadTemplate();
    void SaveTemplate();
    void NewTemplate(bool keepFilePath);
    void UpdateStatusBar();

    // State the tests look at.
    bool Modified() const noexcept { return m_modified; }
    bool IsRunning() const noexcept { return m_runOnThread || (m_run && m_run->IsRunning()); }
    int ErrorCount() const noexcept { return m_errorCount; }
    int DropIndex() const noexcept { return m_dropIndex; }
    const TZTDBSchema& Schema() const noexcept { return m_schema; }
    const TConnInfo& ConnInfo() const noexcept { return m_connInfo; }
    const TStatusDisplay& StatusDisplay() const noexcept { return m_status; }
    const TZTTemplate& TemplateFile() const noexcept { return m_templateFile; }
    db::IConnection& SourceConnection() { return *m_source; }
    db::IConnection& TargetConnection() { return *m_target; }
    std::filesystem::path SettingsPath() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // IRunHost
    void CollectSettings(TConnInfo& connInfo, MiscOptions& miscOptions) override;
    std::string TemplateFilePath() const override { return m_templateFile.FilePath; }
    void StatusLogChanged(const TStatusLog& log, size_t firstChanged) override;
    void StatusLogScrolled(const TStatusLog& log) override;
    void StatusLabelChanged(const std::string& caption) override;
    void ProgressChanged(std::int64_t position, std::int64_t maximum) override;
    bool WantsTableTotals() const override { return true; }
    void TableTotalKnown(const std::string& table, std::int64_t rows, bool estimated) override;
    void ErrorCounted(int errorCount) override;
    void CancelEnabledChanged(bool enabled) override;
    void RunningChanged(bool running) override;

    void buildMenus();
    void buildToolbar();
    QWidget* buildLeftPanel();
    QWidget* buildRightPanel();
    void buildStatusBar();
    void wireControls();
    // Runs a command; an error it does not catch is shown in a message box and the window
    // stays usable.
    void command(const std::function<void()>& body);
    void showError(const QString& text);

    enum class Side { Source, Target };
    std::unique_ptr<db::IConnection>& connection(Side side);
    void followTheLayout();
    // Places a dialog that stays beside the window; slot staggers the ones that may be open
    // together.
    void placeBeside(QWidget& dialog, int slot);
    // Opens the side's connection, as its string stands, while the window stays live; false
    // when the user stopped waiting. Throws what opening threw.
    bool openLive(Side side);
    QPushButton* connectButton(Side side) const;
    QLabel* connectionLabel(Side side) const;
    void ConnectWithPrompt(Side side);
    void ConnectFromTemplate(Side side);
    void DisconnectDatabase(Side side, bool recreate);
    void showConnected(Side side, const std::string& label);
    void DetectSourceEngine();
    void selectODBC(bool odbc);

    void LoadTableFields(TZTTable* table, bool show);
    void ShowSelectedTable();
    TZTTable* selectedTable() const;
    TZTField* focusedField() const;
    void moveSelectedTable(int newIndex);
    void clearFieldGrid();
    void reportCatalogError(const std::string& routine, const std::string& message);
    void runCheck(const CheckOptions& options);
    void POP_VerifyClick();
    // Whether a source and a target database are connected; else says so.
    bool targetReady();
    // The tables the last run of this selection committed before it stopped, where the user
    // chooses to resume it; else none.
    std::vector<std::string> tablesToResume();
    void filterTableList();

    MainWindowOptions m_options;
    std::unique_ptr<db::IConnection> m_source;
    std::unique_ptr<db::IConnection> m_target;
    TZTDBSchema m_schema;
    TZTTemplate m_templateFile;
    PrimaryKeyList m_primaryKeys;
    TConnInfo m_connInfo;
    MiscOptions m_miscOptions;
    bool m_modified = false;
    int m_errorCount = 0;
    int m_dropIndex = -1;
    TStatusDisplay m_status;
    // The export runs on a thread of its own; what it tells goes through the relay, which the
    // window reads a few times a second. The run has its own key list to fill.
    std::unique_ptr<TRunRelay> m_relay;
    std::unique_ptr<TExportRun> m_run;
    PrimaryKeyList m_runKeys;
    bool m_runOnThread = false;
    static constexpr int kRunPollMs = 50;
    static constexpr int kCloseWithinMs = 500;
    // Narrows the field grid's columns alike where the grid is too narrow for them and
    // Replacement Value's title.
    void fitFieldColumns();
    // The questions before an export: save the template, delete the target's rows; false when
    // the user stops there.
    bool askBeforeExport();
    // Runs the export command on the run's thread; returns once it has ended.
    ExportOutcome runOnThread(const ExportCommandState& state);
    // Takes what the run told since the last look into the status box, label, bars and counts.
    void takeRunNews();
    // Closes while the run's driver call does not give way: the window goes, and the program
    // ends without the run, whose uncommitted rows the target drops with the connection.
    void leaveTheRun();
    // The last run's summary, beside the window until dismissed.
    TFRM_Summary* m_summary = nullptr;
    // The last check's findings, beside the window until dismissed.
    TFRM_Check* m_check = nullptr;
    class TFRM_Verify* m_verify = nullptr;
    bool m_closeAfterRun = false;
    int m_fillingControls = 0;  // above 0 while the program, not the user, changes controls

    QAction* m_new = nullptr;
    QAction* m_open = nullptr;
    QAction* m_save = nullptr;
    QAction* m_saveAs = nullptr;
    QAction* m_refresh = nullptr;
    QAction* m_export = nullptr;
    QAction* m_cancel = nullptr;
    QAction* m_view = nullptr;
    QAction* m_errorLog = nullptr;
    QAction* m_sqlFile = nullptr;
    QAction* m_viewTables = nullptr;
    QAction* m_popErrorLog = nullptr;
    QAction* m_rejectsFile = nullptr;
    QAction* m_tempScript = nullptr;
    QAction* m_popSqlFile = nullptr;
    QMenu* m_recent = nullptr;
    QMenu* m_popTables = nullptr;
    QAction* m_popViewTable = nullptr;
    QAction* m_popCheckTarget = nullptr;
    QAction* m_popVerify = nullptr;
    QGroupBox* m_connectionBox = nullptr;
    QGroupBox* m_optionsBox = nullptr;
    QPushButton* m_connFrom = nullptr;
    QPushButton* m_connTo = nullptr;
    QLabel* m_exportFrom = nullptr;
    QLabel* m_exportTo = nullptr;
    QRadioButton* m_odbc = nullptr;
    QRadioButton* m_file = nullptr;
    QLineEdit* m_fileEdit = nullptr;
    QAction* m_fileButton = nullptr;
    QComboBox* m_engine = nullptr;
    QCheckBox* m_deleteRecs = nullptr;
    QCheckBox* m_systemTables = nullptr;
    QCheckBox* m_views = nullptr;
    QCheckBox* m_systemViews = nullptr;
    QCheckBox* m_synonyms = nullptr;
    QCheckBox* m_trimText = nullptr;
    QSpinBox* m_maxErrors = nullptr;
    QComboBox* m_existing = nullptr;
    QTextEdit* m_statusBox = nullptr;
    std::unique_ptr<StatusLogView> m_statusView;
    QLabel* m_statusLabel = nullptr;
    // The table under way against its total, at the status bar's right end during a run.
    QLabel* m_tableProgress = nullptr;
    struct TableTotal {
        std::string Table;
        std::int64_t Rows = 0;
        bool Estimated = false;
        std::chrono::steady_clock::time_point Start;
    };
    std::optional<TableTotal> m_tableTotal;
    // The status box is drawn from the first line changed since it was last drawn.
    const TStatusLog* m_renderLog = nullptr;
    size_t m_renderFrom = static_cast<size_t>(-1);
    void flushStatusLog();
    // Keeps the window's size for its next start; a settings file that cannot be written keeps
    // the one it has.
    void storeWindowSize();
    QProgressBar* m_progress = nullptr;
    QCheckBox* m_checkAll = nullptr;
    QPushButton* m_checkTarget = nullptr;
    QPushButton* m_moveUp = nullptr;
    QPushButton* m_moveDown = nullptr;
    QLineEdit* m_tableSearch = nullptr;
    TableListWidget* m_tables = nullptr;
    TableListModel* m_tableModel = nullptr;
    QTreeView* m_fields = nullptr;
    QLineEdit* m_rowFilter = nullptr;
    QPushButton* m_countRows = nullptr;
    QLabel* m_rowCount = nullptr;
    QCheckBox* m_dependents = nullptr;
    QCheckBox* m_followKeys = nullptr;
    QCheckBox* m_createKeys = nullptr;
    QCheckBox* m_stream = nullptr;
    QSpinBox* m_jobs = nullptr;
    QCheckBox* m_moveSequences = nullptr;
    // The table whose fields the grid shows, whose row filter the box edits.
    TZTTable* m_filterTable = nullptr;
    void BTN_CountRowsClick();
    // The field grid's keys: Space ticks the Export box of the current field (or Clear Value
    // where that column is current), F2 edits its Replacement Value.
    bool eventFilter(QObject* watched, QEvent* event) override;
    QAction* m_popOrderByKeys = nullptr;
    void POP_OrderByKeysClick();
    FieldGridModel* m_fieldModel = nullptr;
    QLabel* m_panels[4] = {};
};

}  // namespace vorlanex
