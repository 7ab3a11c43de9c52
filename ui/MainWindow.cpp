/*
 * Builds the main window of a tool that copies tables from a source connection either into a
 * target database or into an SQL script file. The window holds the menus, the toolbar, a left
 * panel of connection and option controls, a right panel with the table list, the field grid and
 * the row filter, and a status bar. Each command runs through command(), which turns an exception
 * into an error message. An export first collects the controls into settings, then builds a
 * TRunRelay and a TExportRun and runs them while the window polls the relay in takeRunNews and
 * redraws the log, label, progress and error count. RunningChanged locks the window during a run,
 * and closeEvent cancels a run before closing.
 */
#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <exception>

#include "export/TableProgress.h"
#include "export/ThreadPriority.h"
#include "model/DatabaseEngine.h"
#include "model/NameCompare.h"
#include "storage/SettingsFile.h"
#include "ui/ElidedLabel.h"
#include "ui/Icons.h"
#include "ui/Prompts.h"
#include "ui/SchemaModels.h"
#include "ui/StatusTexts.h"
#include "ui/TableListWidget.h"
#include "ui/TableView.h"
#include "ui/Viewer.h"

namespace vorlanex {

namespace {

// The length is passed explicitly, so a view that is not null-terminated, or that holds embedded
// nulls, converts exactly.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The object name is what findChild looks for later; RunningChanged finds MNU_About and General1
// by name.
QAction* namedAction(QObject* parent, const char* name, const QString& text,
                     const QIcon& icon = {}) {
    auto* action = new QAction(icon, text, parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QCheckBox* namedCheckBox(QWidget* parent, const char* name, const char* caption) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The object name also goes into the style sheet selector, so the bold rule applies only to the
// box with this name.
QGroupBox* boldGroup(QWidget* parent, const char* name, const char* caption) {
    auto* group = new QGroupBox(QString::fromLatin1(caption), parent);
    group->setObjectName(QString::fromLatin1(name));
    // Only the caption is bold, not the controls inside.
    group->setStyleSheet(
        QStringLiteral("QGroupBox#%1 { font-weight: bold; }").arg(QString::fromLatin1(name)));
    return group;
}

// Lets only the "Replacement Value" cells of fields that may be edited open an editor.

}  // namespace

// The order matters. Both panels must exist before followTheLayout names their controls and sets
// the tab order, and the status box must exist before the StatusLogView that draws into it. The
// source and target connections each come from their own CreateConnection call.
TFRM_Main::TFRM_Main(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent),
      m_options(std::move(options)),
      m_source(db::CreateConnection()),
      m_target(db::CreateConnection()),
      m_status(this) {
    setObjectName(QStringLiteral("TFRM_Main"));
    setWindowTitle(QString::fromLatin1(kProgramTitle));
    setWindowIcon(icons::Program());

    buildMenus();
    buildToolbar();
    auto* work = new QSplitter(Qt::Horizontal, this);
    work->setObjectName(QStringLiteral("WorkArea"));
    work->addWidget(buildLeftPanel());
    work->addWidget(buildRightPanel());
    // A smaller window takes from both sides, the left one down to its least width; a larger
    // one gives the lists what the left panel does not need.
    work->setStretchFactor(0, 1);
    work->setStretchFactor(1, 1);
    work->setChildrenCollapsible(false);
    // Starting widths, in pixels, for the left panel and the right panel. The stretch factors
    // above then share out any later change in window size.
    work->setSizes({409, 704});
    followTheLayout();
    setCentralWidget(work);
    buildStatusBar();
    wireControls();

    // Until this view exists, flushStatusLog skips the drawing, so log changes made while the
    // window is being built are not drawn.
    m_statusView = std::make_unique<StatusLogView>(*m_statusBox);
    m_status.ClearLog();
    m_progress->setValue(0);
    // The width and height written by storeWindowSize when the window last closed.
    const WindowSize size = ReadWindowSize(SettingsPath());
    resize(size.Width, size.Height);
    UpdateStatusBar();
}

TFRM_Main::~TFRM_Main() {
    // The schema goes before the widgets do, and hiding them may still ask the field grid for
    // its rows: it lets go of the table's fields first.
    m_fieldModel->Clear();
}

// The same settings file also supplies the mask keys handed to each export run.
std::filesystem::path TFRM_Main::SettingsPath() const {
    return SettingsFilePath(m_options.ProgramFolder);
}

void TFRM_Main::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* templateMenu = bar->addMenu(QStringLiteral("&Template"));
    templateMenu->setObjectName(QStringLiteral("MNU_Template"));
    // Each command is created once for the menu and once for the toolbar. The two QActions are
    // separate, but both run the same handler.
    auto* new1 = namedAction(this, "New1", QStringLiteral("New"), icons::Toolbar(0));
    auto* open = namedAction(this, "MNU_Open", QStringLiteral("Open..."), icons::Toolbar(1));
    auto* save = namedAction(this, "MNU_Save", QStringLiteral("Save"));
    m_saveAs = namedAction(this, "MNU_SaveAs", QStringLiteral("Save As..."), icons::Toolbar(2));
    templateMenu->addAction(new1);
    templateMenu->addAction(open);
    templateMenu->addAction(save);
    templateMenu->addAction(m_saveAs);
    templateMenu->addSeparator()->setObjectName(QStringLiteral("N2"));
    m_recent = templateMenu->addMenu(QStringLiteral("Recent"));
    m_recent->setObjectName(QStringLiteral("MNU_Recent"));
    templateMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    auto* exit1 = namedAction(this, "Exit1", QStringLiteral("Exit"));
    templateMenu->addAction(exit1);
    // The usual keys, shown in the menu beside each command.
    new1->setShortcut(QKeySequence::New);
    open->setShortcut(QKeySequence::Open);
    save->setShortcut(QKeySequence::Save);
    m_saveAs->setShortcut(QKeySequence::SaveAs);
    exit1->setShortcut(QKeySequence::Quit);
    // Runs MNU_TemplateClick each time the menu is about to open, before its items are drawn.
    connect(templateMenu, &QMenu::aboutToShow, this,
            [this] { command([this] { MNU_TemplateClick(); }); });
    connect(new1, &QAction::triggered, this, [this] { command([this] { TLB_NewClick(); }); });
    connect(open, &QAction::triggered, this, [this] { command([this] { MNU_OpenClick(); }); });
    connect(save, &QAction::triggered, this, [this] { command([this] { MNU_SaveClick(); }); });
    connect(m_saveAs, &QAction::triggered, this,
            [this] { command([this] { MNU_SaveAsClick(); }); });
    // Exit only asks the window to close. closeEvent decides whether to ask first, to cancel a
    // running export, or to close at once.
    connect(exit1, &QAction::triggered, this, &TFRM_Main::Exit1Click);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View1"));
    m_errorLog = namedAction(this, "MNU_ErrorLog", QStringLiteral("Error Log"));
    m_sqlFile = namedAction(this, "MNU_SQLFile", QStringLiteral("SQL File"));
    m_viewTables = namedAction(this, "MNU_ViewTables", QStringLiteral("Tables..."));
    // The run's other files: the statements that failed, and the script a run into a database
    // executed.
    m_rejectsFile = namedAction(this, "MNU_Rejects", QStringLiteral("Rejected Statements"));
    m_tempScript = namedAction(this, "MNU_TempScript", QStringLiteral("Executed Script"));
    view->addAction(m_errorLog);
    view->addAction(m_sqlFile);
    view->addAction(m_rejectsFile);
    view->addAction(m_tempScript);
    // Both viewers open files with fixed names in the program folder. View1Click enables these
    // items only while the file exists.
    connect(m_rejectsFile, &QAction::triggered, this, [this] {
        command([this] {
            OpenInViewer((m_options.ProgramFolder / std::string(kRejectsFileName)).string());
        });
    });
    connect(m_tempScript, &QAction::triggered, this, [this] {
        command([this] {
            OpenInViewer((m_options.ProgramFolder / std::string(kTemporaryScriptName)).string());
        });
    });
    view->addSeparator()->setObjectName(QStringLiteral("N3"));
    view->addAction(m_viewTables);
    // The View menu's items are enabled again each time it opens, from whether the files exist at
    // that moment.
    connect(view, &QMenu::aboutToShow, this, &TFRM_Main::View1Click);
    connect(m_errorLog, &QAction::triggered, this,
            [this] { command([this] { MNU_ErrorLogClick(); }); });
    connect(m_sqlFile, &QAction::triggered, this,
            [this] { command([this] { MNU_SQLFileClick(); }); });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    auto* general = namedAction(this, "General1", QStringLiteral("General"), icons::Toolbar(4));
    auto* about = namedAction(this, "MNU_About", QStringLiteral("About"));
    help->addAction(general);
    help->addAction(about);
    connect(general, &QAction::triggered, this, &TFRM_Main::General1Click);
    connect(about, &QAction::triggered, this, [this] { command([this] { MNU_AboutClick(); }); });
    // Connected here because m_viewTables is created with the View menu but triggered like the
    // table list's own View item.
    connect(m_viewTables, &QAction::triggered, this,
            [this] { command([this] { POP_ViewTableClick(); }); });
}

void TFRM_Main::buildToolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The hint is both the action's text and its tooltip. The image index follows the toolbar
    // order given in Icons.h.
    const auto add = [&](const char* name, const char* hint, int image) {
        QAction* action = namedAction(this, name, QString::fromLatin1(hint), icons::Toolbar(image));
        action->setToolTip(QString::fromLatin1(hint));
        bar->addAction(action);
        return action;
    };
    m_new = add("TLB_New", "New", 0);
    m_open = add("TLB_Open", "Open", 1);
    m_save = add("TLB_Save", "Save", 2);
    bar->addSeparator();
    m_refresh = add("TLB_Refresh", "Table Refresh", 6);
    bar->addSeparator();
    m_export = add("TLB_Export", "Export", 3);
    m_cancel = add("TLB_Cancel", "Cancel", 7);
    // The toolbar's commands from the keyboard too; each key is in its tooltip.
    m_refresh->setShortcut(QKeySequence::Refresh);
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // Appends each key in the platform's notation to the tooltip; for example, Cancel becomes
    // "Cancel (Esc)".
    for (QAction* action : {m_refresh, m_export, m_cancel})
        action->setToolTip(action->toolTip() + QStringLiteral(" (") +
                           action->shortcut().toString(QKeySequence::NativeText) +
                           QStringLiteral(")"));
    // Cancel is enabled only while a run lasts. runOnThread and takeRunNews switch it on and off.
    m_cancel->setEnabled(false);
    bar->addSeparator();
    m_view = add("TLB_View", "View", 5);
    auto* popView = new QMenu(this);
    popView->setObjectName(QStringLiteral("POP_View"));
    m_popErrorLog = namedAction(this, "POP_ErrorLog", QStringLiteral("View Error Log"));
    m_popSqlFile = namedAction(this, "POP_SQLFile", QStringLiteral("View SQL File"));
    popView->addAction(m_popErrorLog);
    popView->addAction(m_popSqlFile);
    m_view->setMenu(popView);
    // The View action has no triggered handler of its own. Instant popup mode makes a click
    // anywhere on the button open its menu instead.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(m_view)))
        button->setPopupMode(QToolButton::InstantPopup);

    connect(m_new, &QAction::triggered, this, [this] { command([this] { TLB_NewClick(); }); });
    connect(m_open, &QAction::triggered, this, [this] { command([this] { MNU_OpenClick(); }); });
    connect(m_save, &QAction::triggered, this, [this] { command([this] { MNU_SaveClick(); }); });
    connect(m_refresh, &QAction::triggered, this,
            [this] { command([this] { TLB_RefreshClick(); }); });
    connect(m_export, &QAction::triggered, this,
            [this] { command([this] { TLB_ExportClick(); }); });
    connect(m_cancel, &QAction::triggered, this, &TFRM_Main::TLB_CancelClick);
    // Opening the popup runs the same enabling as the View menu, so both menus offer only files
    // that exist.
    connect(popView, &QMenu::aboutToShow, this, &TFRM_Main::TLB_ViewClick);
    connect(m_popErrorLog, &QAction::triggered, this,
            [this] { command([this] { MNU_ErrorLogClick(); }); });
    connect(m_popSqlFile, &QAction::triggered, this,
            [this] { command([this] { MNU_SQLFileClick(); }); });
}

// The summary, the check and the verdicts stay beside the window: to its right or left where
// the screen has room, else over the field grid, a step apart, so that none hides the table
// list or another.
void TFRM_Main::placeBeside(QWidget& dialog, int slot) {
    // Without a screen, the room is taken to be the window frame itself. Neither side test can
    // then pass, so the dialog goes over the field grid.
    const QRect frame = frameGeometry();
    const QRect room = screen() ? screen()->availableGeometry() : frame;
    const int step = 28 * slot;
    QSize size = dialog.size();
    QPoint at;
    // Example: with a frame right edge of 1000, a dialog width of 400 and a screen right edge of
    // 1920, 1000 + 8 + 400 = 1408 fits. The dialog goes to x 1008, and slot 1 puts it 28 pixels
    // lower than slot 0.
    if (frame.right() + 8 + size.width() <= room.right()) {
        at = {frame.right() + 8, frame.top() + step};
    } else if (frame.left() - 8 - size.width() >= room.left()) {
        at = {frame.left() - 8 - size.width(), frame.top() + step};
    } else {
        const QRect list(m_tables->mapToGlobal(QPoint(0, 0)), m_tables->size());
        const int left = list.right() + 8;
        size.setWidth(std::max(frame.right() - left, 360));
        dialog.resize(size);
        at = {left, std::max(frame.bottom() - size.height() - 40 - step, frame.top())};
    }
    dialog.move(at);
}

// Tab goes through the controls as they stand on the screen, left panel first, top to bottom;
// each control a screen reader meets has a name, the radio buttons that have no text of their
// own too.
void TFRM_Main::followTheLayout() {
    m_odbc->setAccessibleName(QStringLiteral("Copy into the target database"));
    m_file->setAccessibleName(QStringLiteral("Write an SQL script file"));
    m_connFrom->setAccessibleName(QStringLiteral("Connect or disconnect the source"));
    m_connTo->setAccessibleName(QStringLiteral("Connect or disconnect the target"));
    m_fileEdit->setAccessibleName(QStringLiteral("SQL script file (F4 chooses it)"));
    m_engine->setAccessibleName(QStringLiteral("Destination database engine"));
    m_statusBox->setAccessibleName(QStringLiteral("Status log"));
    m_tables->setAccessibleName(QStringLiteral("Tables of the source"));
    m_fields->setAccessibleName(QStringLiteral("Fields of the selected table"));
    m_moveUp->setAccessibleName(m_moveUp->toolTip());
    m_moveDown->setAccessibleName(m_moveDown->toolTip());
    // The file chooser sits in the file box: F4 there opens it.
    m_fileButton->setShortcut(QKeySequence(Qt::Key_F4));
    m_fileButton->setShortcutContext(Qt::WidgetShortcut);
    m_fileButton->setToolTip(QStringLiteral("Choose the SQL file (F4)"));
    // Each control should appear only once. Every later pair moves its second control, so a
    // duplicate would break the chain built before it.
    const QList<QWidget*> order = {
        m_connFrom,   m_odbc,       m_connTo,      m_checkTarget,   m_file,       m_fileEdit,
        m_engine,     m_deleteRecs, m_stream,      m_jobs,          m_trimText,      m_followKeys, m_createKeys,
        m_moveSequences, m_systemTables, m_views, m_systemViews, m_synonyms,   m_maxErrors,
        m_existing,   m_statusBox,  m_checkAll,    m_tableSearch,   m_moveUp,     m_moveDown,
        m_tables,     m_fields,     m_rowFilter,   m_countRows,     m_dependents};
    // Links each control to the next one, first to second, second to third, and so on.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget* TFRM_Main::buildLeftPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    // As narrow as its controls allow, never narrower: the connection names and the engine give
    // way, the options do not.
    panel->setMaximumWidth(460);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 2, 4);
    layout->setSpacing(4);

    m_connectionBox = boldGroup(panel, "GroupBox1", "Connection Info");
    auto* grid = new QGridLayout(m_connectionBox);
    grid->setVerticalSpacing(4);
    grid->setContentsMargins(8, 6, 8, 6);
    // Gives a single control its own normal-weight style, against the bold caption of the group it
    // sits in.
    const auto normal = [](QWidget* w) {
        w->setStyleSheet(QStringLiteral("font-weight: normal;"));
        return w;
    };
    // Both connect buttons start with the closed-connection glyph and the kConnect caption.
    m_connFrom =
        new QPushButton(icons::Connected(false), QString::fromLatin1(kConnect), m_connectionBox);
    m_connFrom->setObjectName(QStringLiteral("BTN_ConnExportFrom"));
    m_connFrom->setMinimumWidth(96);
    auto* label1 = new QLabel(QStringLiteral("ODBC Source:"), m_connectionBox);
    label1->setObjectName(QStringLiteral("Label1"));
    m_exportFrom = new ElidedLabel(QString::fromLatin1(kNone), m_connectionBox);
    m_exportFrom->setObjectName(QStringLiteral("LBL_ExportFrom"));
    // The two radio buttons have no text. Their tooltips and accessible names say which way the
    // run goes.
    m_odbc = new QRadioButton(m_connectionBox);
    m_odbc->setObjectName(QStringLiteral("RB_ODBC"));
    m_odbc->setToolTip(QStringLiteral("Copy into the target database"));
    m_connTo =
        new QPushButton(icons::Connected(false), QString::fromLatin1(kConnect), m_connectionBox);
    m_connTo->setObjectName(QStringLiteral("BTN_ConnExportTo"));
    m_connTo->setMinimumWidth(96);
    auto* label2 = new QLabel(QStringLiteral("ODBC Target:"), m_connectionBox);
    label2->setObjectName(QStringLiteral("Label2"));
    m_exportTo = new ElidedLabel(QString::fromLatin1(kNone), m_connectionBox);
    m_exportTo->setObjectName(QStringLiteral("LBL_ExportTo"));
    m_file = new QRadioButton(m_connectionBox);
    m_file->setObjectName(QStringLiteral("RB_File"));
    m_file->setToolTip(QStringLiteral("Write an SQL script file"));
    // Writing a script file is the starting choice. The two radio buttons share m_connectionBox as
    // parent, so Qt's auto-exclusive rule lets only one be checked.
    m_file->setChecked(true);
    m_fileEdit = new QLineEdit(m_connectionBox);
    m_fileEdit->setObjectName(QStringLiteral("EDT_File"));
    // The path is not typed in. It is set through the trailing folder button, also reachable with
    // F4.
    m_fileEdit->setReadOnly(true);
    m_fileEdit->setPlaceholderText(QStringLiteral("SQL script file"));
    m_fileButton = m_fileEdit->addAction(
        QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    m_fileButton->setObjectName(QStringLiteral("EDT_FileButton"));
    m_fileButton->setToolTip(QStringLiteral("Choose the SQL file"));
    auto* label15 = new QLabel(QStringLiteral("Destination Database Engine:"), m_connectionBox);
    label15->setObjectName(QStringLiteral("Label15"));
    m_engine = new QComboBox(m_connectionBox);
    m_engine->setObjectName(QStringLiteral("CB_DBEngine"));
    // The items follow EngineCaptions' order, so an item's index is the value EngineValue maps an
    // engine to.
    for (std::string_view caption : EngineCaptions)
        m_engine->addItem(qs(caption));
    m_engine->setCurrentIndex(EngineValue(kDefaultEngine));
    m_engine->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_engine->setMinimumContentsLength(8);
    for (QLabel* label : {m_exportFrom, m_exportTo}) {
        label->setStyleSheet(QStringLiteral("font-weight: bold; color: rgb(255, 0, 0);"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_connFrom, label1, m_odbc, m_connTo, label2,
                                                      m_file, m_fileEdit, label15, m_engine})
        normal(w);
    // Grid columns: 0 holds the radio buttons, 1 the connect buttons, 2 the labels, 3 the
    // connection names (the only stretching column) and 4 the Check button.
    grid->addWidget(m_connFrom, 0, 1);
    grid->addWidget(label1, 0, 2);
    grid->addWidget(m_exportFrom, 0, 3);
    grid->addWidget(m_odbc, 1, 0);
    grid->addWidget(m_connTo, 1, 1);
    grid->addWidget(label2, 1, 2);
    grid->addWidget(m_exportTo, 1, 3);
    // Beside the target it checks: what the target lacks or refuses for the ticked tables.
    m_checkTarget = new QPushButton(icons::CheckTarget(), QStringLiteral("Check"), m_connectionBox);
    m_checkTarget->setObjectName(QStringLiteral("BTN_CheckTarget"));
    m_checkTarget->setToolTip(
        QStringLiteral("Check Target: tell what the target lacks or would refuse for the ticked "
                       "tables, before anything is written"));
    normal(m_checkTarget);
    grid->addWidget(m_checkTarget, 1, 4);
    grid->addWidget(m_file, 2, 0);
    // The file box spans columns 1 to 4, under the connect button, the label, the name and Check.
    grid->addWidget(m_fileEdit, 2, 1, 1, 4);
    grid->addWidget(label15, 3, 1, 1, 2);
    grid->addWidget(m_engine, 3, 3, 1, 2);
    grid->setColumnStretch(3, 1);
    layout->addWidget(m_connectionBox);

    m_optionsBox = boldGroup(panel, "GroupBox2", "Options");
    auto* options = new QVBoxLayout(m_optionsBox);
    options->setSpacing(1);
    options->setContentsMargins(8, 3, 8, 3);
    m_deleteRecs = namedCheckBox(m_optionsBox, "CHK_DeleteRecs",
                                 "Delete records from destination tables before insert");
    m_systemTables = namedCheckBox(m_optionsBox, "CHK_SystemTables", "Display system tables");
    m_views = namedCheckBox(m_optionsBox, "CHK_Views", "Display views");
    m_systemViews = namedCheckBox(m_optionsBox, "CHK_SystemViews", "Display system views");
    m_synonyms = namedCheckBox(m_optionsBox, "CHK_Synonyms", "Display synonyms");
    m_trimText =
        namedCheckBox(m_optionsBox, "CHK_TrimText", "Trim text ends");
    m_trimText->setToolTip(QStringLiteral(
        "Off: text values arrive exactly as read. On: the blanks, tabs and line breaks at "
        "the ends of text values are removed, as earlier versions did."));
    m_followKeys = namedCheckBox(m_optionsBox, "CHK_FollowKeys", "Follow foreign keys");
    m_followKeys->setToolTip(QStringLiteral(
        "Also copy the rows that copied rows refer to: every row a copied row refers to "
        "through a foreign key is copied too, up every chain; "
        "a table not ticked that such rows are in is ticked for them."));
    m_createKeys = namedCheckBox(m_optionsBox, "CHK_CreateKeys", "Add indexes and keys");
    m_createKeys->setToolTip(QStringLiteral(
        "Once a run into a database has copied the rows, each index, unique constraint and "
        "foreign key the source declares between the ticked tables and the target lacks is "
        "added; a key the rows break is reported with their count. SQLite takes foreign keys "
        "only in the tables Check creates."));
    m_moveSequences = namedCheckBox(m_optionsBox, "CHK_MoveSequences", "Move sequences");
    m_moveSequences->setChecked(true);
    m_moveSequences->setToolTip(QStringLiteral(
        "After a run into PostgreSQL, each sequence of a copied column is set past the largest "
        "value the table holds, so that new rows take the next number."));
    m_stream = namedCheckBox(m_optionsBox, "CHK_Stream",
                             "Stream rows into the target (no temporary script)");
    m_stream->setToolTip(QStringLiteral(
        "A run into a database hands the rows to the target as they are read, reading and "
        "loading at once, with no script written to disk first. Failures, rejects and counts "
        "are the same as without it."));
    // Only these two boxes sit on their own rows. The other eight get their normal weight in the
    // grid loop below.
    for (QCheckBox* box : {m_deleteRecs, m_stream})
        normal(box);
    options->addWidget(m_deleteRecs);
    options->addWidget(m_stream);
    // How many tables go at once, below the way they go.
    auto* streaming = new QHBoxLayout;
    streaming->setContentsMargins(0, 0, 0, 0);
    auto* jobsLabel = new QLabel(QStringLiteral("&Tables at once:"), m_optionsBox);
    m_jobs = new QSpinBox(m_optionsBox);
    m_jobs->setObjectName(QStringLiteral("SE_Jobs"));
    // At least one table at a time, up to kMaxJobs.
    m_jobs->setRange(1, kMaxJobs);
    m_jobs->setAccessibleName(QStringLiteral("Tables copied at once"));
    m_jobs->setToolTip(QStringLiteral(
        "A run into a database copies up to this many tables at once, each streamed on "
        "connections of its own and in a transaction of its own; a table starts after the "
        "tables its foreign keys refer to. The status log keeps the tables' order. Into "
        "SQLite, which takes one writer at a time, tables go one after another."));
    jobsLabel->setBuddy(m_jobs);
    streaming->addWidget(jobsLabel);
    streaming->addWidget(m_jobs);
    streaming->addStretch(1);
    options->addLayout(streaming);
    // How rows are chosen and what follows them, then what the table list shows, two by two.
    auto* display = new QGridLayout;
    display->setContentsMargins(0, 0, 0, 0);
    display->setVerticalSpacing(2);
    // Laid out row by row, two to a row: box i goes to row i/2, column i%2. For example m_views,
    // at index 5, lands in row 2, column 1.
    QCheckBox* const displayed[] = {m_trimText,     m_followKeys, m_createKeys,  m_moveSequences,
                                    m_systemTables, m_views,      m_systemViews, m_synonyms};
    for (int i = 0; i < 8; ++i) {
        QCheckBox* box = displayed[i];
        normal(box);
        display->addWidget(box, i / 2, i % 2);
    }
    options->addLayout(display);
    // A target that refuses every row need not log every row.
    auto* bound = new QHBoxLayout;
    bound->setContentsMargins(0, 0, 0, 0);
    auto* boundLabel =
        new QLabel(QStringLiteral("Stop after"), m_optionsBox);
    m_maxErrors = new QSpinBox(m_optionsBox);
    m_maxErrors->setObjectName(QStringLiteral("SE_MaxErrors"));
    // The lowest value, 0, shows the special text "no limit" instead of "0 failed".
    m_maxErrors->setRange(0, 1000000);
    m_maxErrors->setSpecialValueText(QStringLiteral("no limit"));
    m_maxErrors->setSuffix(QStringLiteral(" failed"));
    m_maxErrors->setAccessibleName(QStringLiteral("Failed statements before the run stops"));
    m_maxErrors->setToolTip(QStringLiteral(
        "A run into a database stops once this many statements have failed; what it executed "
        "of the table under way is committed. 0: it never stops for failures."));
    boundLabel->setBuddy(m_maxErrors);
    bound->addWidget(boundLabel);
    bound->addWidget(m_maxErrors);
    // What becomes of a row whose key the target holds already, on the same line.
    auto* existing = bound;
    existing->addSpacing(12);
    auto* existingLabel =
        new QLabel(QStringLiteral("E&xisting rows:"), m_optionsBox);
    m_existing = new QComboBox(m_optionsBox);
    m_existing->setObjectName(QStringLiteral("CMB_ExistingRows"));
    // In the order of ExistingRows.
    m_existing->addItems({QStringLiteral("fail"), QStringLiteral("keep"),
                          QStringLiteral("update")});
    m_existing->setAccessibleName(QStringLiteral("Rows whose key the target holds already"));
    m_existing->setToolTip(QStringLiteral(
        "A row whose key fields the target holds already: its statement fails (logged and "
        "counted), the target's row stays, or it takes the source row's values. Keeping and "
        "updating need key fields."));
    existingLabel->setBuddy(m_existing);
    existing->addWidget(existingLabel);
    existing->addWidget(m_existing);
    existing->addStretch(1);
    options->addLayout(bound);
    layout->addWidget(m_optionsBox);

    auto* statusBox = boldGroup(panel, "GroupBox3", "Status");
    auto* status = new QVBoxLayout(statusBox);
    status->setContentsMargins(8, 4, 8, 6);
    m_statusBox = new QTextEdit(statusBox);
    m_statusBox->setObjectName(QStringLiteral("RE_Status"));
    m_statusBox->setReadOnly(true);
    m_statusBox->setUndoRedoEnabled(false);
    // The scroll bar stays shown, so the text width does not change as the log grows past one
    // screen.
    m_statusBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_statusBox->setMinimumHeight(26);
    m_statusBox->setStyleSheet(
        QStringLiteral("QTextEdit#RE_Status { font-weight: normal; color: black; "
                       "background-color: rgb(255, 255, 225); }"));
    status->addWidget(m_statusBox, 1);
    auto* bevel = new QFrame(statusBox);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::StyledPanel);
    bevel->setFrameShadow(QFrame::Sunken);
    // The state and the progress on one line, so that the panel fits a small screen.
    auto* bevelLayout = new QHBoxLayout(bevel);
    bevelLayout->setContentsMargins(6, 3, 6, 3);
    m_statusLabel = new QLabel(qs(kStatusLabelIdle), bevel);
    m_statusLabel->setObjectName(QStringLiteral("LBL_Status"));
    m_statusLabel->setStyleSheet(QStringLiteral("font-weight: normal;"));
    m_progress = new QProgressBar(bevel);
    m_progress->setObjectName(QStringLiteral("PB_Overall"));
    // A range of 0 to 1 at value 0 shows an empty bar until ProgressChanged sets the run's own
    // range.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(14);
    bevelLayout->addWidget(m_statusLabel, 3);
    bevelLayout->addWidget(m_progress, 2);
    status->addWidget(bevel);
    layout->addWidget(statusBox, 1);
    return panel;
}

QWidget* TFRM_Main::buildRightPanel() {
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("Panel2"));
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // The inner splitter divides the table list from the field grid. The outer splitter set in the
    // constructor divides this panel from the left panel.
    auto* panel = new QSplitter(Qt::Horizontal, right);
    panel->setObjectName(QStringLiteral("Splitter1"));
    rightLayout->addWidget(panel);

    auto* tablesPanel = new QWidget(panel);
    tablesPanel->setObjectName(QStringLiteral("Panel4"));
    auto* tables = new QVBoxLayout(tablesPanel);
    tables->setContentsMargins(2, 4, 2, 4);
    auto* header = new QHBoxLayout;
    m_checkAll = namedCheckBox(tablesPanel, "CHK_Tables", "Check/Uncheck All");
    m_moveUp = new QPushButton(icons::MoveUp(), QString(), tablesPanel);
    m_moveUp->setObjectName(QStringLiteral("BTN_MoveUp"));
    m_moveUp->setToolTip(QStringLiteral("Move the table up"));
    m_moveDown = new QPushButton(icons::MoveDown(), QString(), tablesPanel);
    m_moveDown->setObjectName(QStringLiteral("BTN_MoveDown"));
    m_moveDown->setToolTip(QStringLiteral("Move the table down"));
    for (QPushButton* button : {m_moveUp, m_moveDown})
        button->setFixedSize(24, 22);
    // The check box has the row to itself, so that its text stays whole in a narrow window; the
    // arrows go beside the search box, which gives way.
    header->addWidget(m_checkAll, 1);
    tables->addLayout(header);
    m_tables = new TableListWidget(tablesPanel);
    m_tables->setObjectName(QStringLiteral("CBL_Tables"));
    // The list model reads the window's m_schema directly, so a change to the schema shows once
    // the model is told about it, as with TicksChanged after an export.
    m_tableModel = new TableListModel(m_schema, m_tables);
    m_tables->setModel(m_tableModel);
    m_tables->setIconSize(QSize(16, 16));
    m_tables->setContextMenuPolicy(Qt::CustomContextMenu);
    m_popTables = new QMenu(this);
    m_popTables->setObjectName(QStringLiteral("POP_Tables"));
    m_popViewTable = namedAction(this, "POP_ViewTable", QStringLiteral("View..."));
    m_popTables->addAction(m_popViewTable);
    connect(m_popViewTable, &QAction::triggered, this,
            [this] { command([this] { POP_ViewTableClick(); }); });
    m_popOrderByKeys =
        namedAction(this, "POP_OrderByKeys", QStringLiteral("Order by Foreign Keys"));
    m_popTables->addAction(m_popOrderByKeys);
    connect(m_popOrderByKeys, &QAction::triggered, this,
            [this] { command([this] { POP_OrderByKeysClick(); }); });
    m_popCheckTarget = namedAction(this, "POP_CheckTarget", QStringLiteral("Check Target..."));
    m_popCheckTarget->setIcon(icons::CheckTarget());
    m_popTables->addAction(m_popCheckTarget);
    connect(m_popCheckTarget, &QAction::triggered, this,
            [this] { command([this] { BTN_CheckTargetClick(); }); });
    connect(m_checkTarget, &QPushButton::clicked, this,
            [this] { command([this] { BTN_CheckTargetClick(); }); });
    m_popVerify = namedAction(this, "POP_Verify", QStringLiteral("Verify Target..."));
    m_popVerify->setToolTip(QStringLiteral(
        "Compare the rows the ticked tables choose, as the run writes them, with the target's"));
    m_popTables->addAction(m_popVerify);
    // Also under View, beside the tables' rows.
    if (auto* view = findChild<QMenu*>(QStringLiteral("View1")))
        view->addAction(m_popVerify);
    connect(m_popVerify, &QAction::triggered, this,
            [this] { command([this] { POP_VerifyClick(); }); });
    // The menu opens where the list was clicked. The point is given in viewport coordinates and
    // mapped to the screen.
    connect(m_tables, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        m_popTables->popup(m_tables->viewport()->mapToGlobal(point));
    });
    // A source of hundreds of tables: the list shows those whose name holds what is typed.
    m_tableSearch = new QLineEdit(tablesPanel);
    m_tableSearch->setObjectName(QStringLiteral("EDT_TableSearch"));
    m_tableSearch->setPlaceholderText(QStringLiteral("Find a table"));
    m_tableSearch->setClearButtonEnabled(true);
    m_tableSearch->setAccessibleName(QStringLiteral("Find a table"));
    // Hiding is by row index. A model reset brings new rows, which must be filtered again, just as
    // each edit of the search text does.
    connect(m_tableSearch, &QLineEdit::textChanged, this, [this] { filterTableList(); });
    connect(m_tableModel, &QAbstractItemModel::modelReset, this, [this] { filterTableList(); });
    auto* search = new QHBoxLayout;
    search->addWidget(m_tableSearch, 1);
    search->addWidget(m_moveUp);
    search->addWidget(m_moveDown);
    tables->addLayout(search);
    tables->addWidget(m_tables, 1);
    tablesPanel->setMinimumWidth(160);

    auto* fieldsPanel = new QWidget(panel);
    fieldsPanel->setObjectName(QStringLiteral("Panel3"));
    auto* fields = new QVBoxLayout(fieldsPanel);
    fields->setContentsMargins(2, 4, 4, 4);
    m_fields = new QTreeView(fieldsPanel);
    m_fields->setObjectName(QStringLiteral("LV_Fields"));
    // The field grid owns its model, so the model is destroyed with the grid.
    m_fieldModel = new FieldGridModel(m_fields);
    m_fields->setModel(m_fieldModel);
    m_fields->setRootIsDecorated(false);
    m_fields->setSortingEnabled(false);
    m_fields->setIconSize(QSize(16, 16));
    m_fields->setAllColumnsShowFocus(true);
    m_fields->header()->setSectionsMovable(false);
    m_fields->header()->setStretchLastSection(true);
    // Narrow enough that Replacement Value shows whole at the window's first size, and narrower
    // still with the grid (fitFieldColumns); a type cut short shows whole in its tooltip.
    m_fields->setTextElideMode(Qt::ElideRight);
    // The Mask choice beside Clear Value, the Replacement Value taking the rest of the width.
    m_fields->header()->moveSection(FieldGridModel::Mask, FieldGridModel::Replacement);
    // fitFieldColumns sets the grid's column widths, as the comment above describes.
    fitFieldColumns();
    m_fields->setItemDelegateForColumn(FieldGridModel::Mask, new MaskDelegate(m_fields));
    m_fields->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
    fields->addWidget(m_fields);
    // This window's event filter sees the events of the grid and of its viewport.
    m_fields->installEventFilter(this);
    m_fields->viewport()->installEventFilter(this);
    // The current table's row filter, in the source's own SQL, and how many rows it chooses.
    auto* filter = new QHBoxLayout;
    filter->setContentsMargins(0, 0, 0, 0);
    auto* filterLabel = new QLabel(QStringLiteral("Rows &where:"), fieldsPanel);
    m_rowFilter = new QLineEdit(fieldsPanel);
    m_rowFilter->setObjectName(QStringLiteral("EDT_RowFilter"));
    m_rowFilter->setPlaceholderText(QStringLiteral("every row; or e.g. Country = 'Germany'"));
    m_rowFilter->setAccessibleName(QStringLiteral("Row filter of the current table"));
    m_rowFilter->setToolTip(QStringLiteral(
        "Only the rows for which this condition, in the source's own SQL, holds are copied."));
    // The filter controls stay off until a current table is set in m_filterTable; RunningChanged
    // also keeps them off during a run.
    m_rowFilter->setEnabled(false);
    filterLabel->setBuddy(m_rowFilter);
    m_countRows = new QPushButton(QStringLiteral("Count"), fieldsPanel);
    m_countRows->setObjectName(QStringLiteral("BTN_CountRows"));
    m_countRows->setToolTip(QStringLiteral("Counts the rows the filter chooses, on the source"));
    m_countRows->setEnabled(false);
    m_rowCount = new QLabel(fieldsPanel);
    m_rowCount->setObjectName(QStringLiteral("LBL_RowCount"));
    m_dependents = new QCheckBox(QStringLiteral("Only rows referring to chosen rows"), fieldsPanel);
    m_dependents->setObjectName(QStringLiteral("CHK_Dependents"));
    m_dependents->setToolTip(QStringLiteral(
        "Only the rows that refer, through the table's foreign keys, to rows chosen in other "
        "tables by their filters or as dependents themselves (and pass this filter) are copied."));
    m_dependents->setEnabled(false);
    filter->addWidget(filterLabel);
    filter->addWidget(m_rowFilter, 1);
    filter->addWidget(m_countRows);
    filter->addWidget(m_rowCount);
    fields->addLayout(filter);
    fields->addWidget(m_dependents);
    // The tick is stored in the current table at once. A row count shown earlier no longer
    // matches, so it is cleared, and the template is marked as changed.
    connect(m_dependents, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_filterTable)
            return;
        m_filterTable->Dependents = on;
        m_rowCount->clear();
        m_modified = true;
    });
    connect(m_rowFilter, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_filterTable)
            return;
        // textEdited fires only on the user's edits, not on setText, so showing a table's stored
        // filter does not mark the template as changed. The text is stored after TrimControl.
        m_filterTable->RowFilter = std::string(TrimControl(text.toStdString()));
        m_rowCount->clear();
        m_modified = true;
    });
    connect(m_countRows, &QPushButton::clicked, this,
            [this] { command([this] { BTN_CountRowsClick(); }); });

    panel->addWidget(tablesPanel);
    panel->addWidget(fieldsPanel);
    // The field grid gets twice the table list's share of any change in width.
    panel->setStretchFactor(0, 1);
    panel->setStretchFactor(1, 2);
    panel->setSizes({205, 498});
    panel->setChildrenCollapsible(false);
    panel->setHandleWidth(5);
    return right;
}

void TFRM_Main::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("SB_Main"));
    bar->setSizeGripEnabled(true);
    // Minimum widths in pixels. The last panel also takes the leftover width, through its stretch
    // factor of 1.
    const int widths[4] = {200, 200, 200, 50};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("SB_MainPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        bar->addWidget(m_panels[i], i == 3 ? 1 : 0);
    }
    // The error count is always drawn in red.
    m_panels[0]->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    // The permanent widget, on the right, shows the rows of the table being copied, filled by
    // TableTotalKnown and flushStatusLog.
    m_tableProgress = new QLabel(bar);
    m_tableProgress->setObjectName(QStringLiteral("SB_TableProgress"));
    bar->addPermanentWidget(m_tableProgress);
}

void TFRM_Main::command(const std::function<void()>& body) {
    // Any exception from a command becomes an error message box instead of leaving the Qt event
    // handler. Anything not derived from std::exception gets a generic text.
    try {
        body();
    } catch (const std::exception& error) {
        showError(QString::fromStdString(error.what()));
    } catch (...) {
        showError(QStringLiteral("An unknown error occurred"));
    }
}

void TFRM_Main::showError(const QString& text) {
    m_options.Prompts->ShowMessage(this, text, MessageKind::Error);
}

void TFRM_Main::General1Click() {
    m_options.Prompts->ShowMessage(this, QString::fromLatin1(kHelpNotImplemented),
                                   MessageKind::Information);
}

void TFRM_Main::Exit1Click() {
    close();
}

void TFRM_Main::closeEvent(QCloseEvent* event) {
    // Only the first close during a run asks. Once m_closeAfterRun is set, a later close goes
    // straight to cancelling.
    if (IsRunning() && !m_closeAfterRun &&
        !m_options.Prompts->AskYesNo(this, QString::fromLatin1(kCloseDuringRun))) {
        // Keep running.
        event->ignore();
        return;
    }
    if (IsRunning()) {
        // The run unwinds first; the window closes once the export command has ended. A driver
        // call that does not give way to Cancel (a server that stopped answering) does not
        // hold the window longer than half a second.
        m_closeAfterRun = true;
        TLB_CancelClick();
        event->ignore();
        // If the run is still going after kCloseWithinMs, leaveTheRun ends the program without
        // waiting for it.
        QTimer::singleShot(kCloseWithinMs, this, [this] {
            if (IsRunning())
                leaveTheRun();
        });
        return;
    }
    // Both connections are closed before the window's size is stored and the close is accepted.
    DisconnectDatabase(Side::Source, false);
    DisconnectDatabase(Side::Target, false);
    storeWindowSize();
    event->accept();
}

void TFRM_Main::storeWindowSize() {
    try {
        // A size that cannot be written is dropped. The next start then reads whatever
        // ReadWindowSize finds.
        WriteWindowSize(SettingsPath(), {width(), height()});
    } catch (const std::exception&) {
        // The window closes in any case.
    }
}

// The run's host.

void TFRM_Main::CollectSettings(TConnInfo& connInfo, MiscOptions& miscOptions) {
    // A snapshot of every control that affects a run. The free CollectSettings turns it into
    // connInfo and miscOptions. Callers pass copies, so m_connInfo and m_miscOptions themselves
    // stay unchanged.
    WindowSettingsSnapshot controls;
    controls.SourceConnectionString = m_source->ConnectionString();
    controls.TargetConnectionString = m_target->ConnectionString();
    controls.FileText = m_fileEdit->text().toStdString();
    controls.ODBCChecked = m_odbc->isChecked();
    controls.EngineItemIndex = m_engine->currentIndex();
    controls.DeleteRecsChecked = m_deleteRecs->isChecked();
    controls.SystemTablesChecked = m_systemTables->isChecked();
    controls.ViewsChecked = m_views->isChecked();
    controls.SystemViewsChecked = m_systemViews->isChecked();
    controls.SynonymsChecked = m_synonyms->isChecked();
    controls.TrimTextChecked = m_trimText->isChecked();
    controls.FollowKeysChecked = m_followKeys->isChecked();
    controls.CreateKeysChecked = m_createKeys->isChecked();
    controls.StreamChecked = m_stream->isChecked();
    controls.Jobs = m_jobs->value();
    controls.MoveSequencesChecked = m_moveSequences->isChecked();
    controls.MaxErrors = m_maxErrors->value();
    controls.ExistingRowsIndex = m_existing->currentIndex();
    vorlanex::CollectSettings(controls, connInfo, miscOptions);
}

void TFRM_Main::StatusLogChanged(const TStatusLog& log, size_t firstChanged) {
    m_renderLog = &log;
    // The earliest changed line still to be drawn is kept; size_t's maximum means nothing is
    // pending. Since the flush follows at once, the minimum is normally taken against that
    // maximum.
    m_renderFrom = std::min(m_renderFrom, firstChanged);
    flushStatusLog();
}

void TFRM_Main::flushStatusLog() {
    // Returns without drawing when no log is known yet or nothing is pending.
    if (!m_renderLog || m_renderFrom == std::numeric_limits<size_t>::max())
        return;
    const TStatusLog& log = *m_renderLog;
    if (m_statusView)
        m_statusView->Render(log, m_renderFrom);
    m_renderFrom = std::numeric_limits<size_t>::max();
    if (!m_tableTotal)
        return;
    // The live row count is read from the log's open line. The progress text changes only if that
    // line names the table whose total is known and gives a count of zero or more.
    const LiveCount live = ReadLiveCount(log.OpenLine().PlainText());
    if (live.Label != m_tableTotal->Table || live.Rows < 0)
        return;
    // Seconds since TableTotalKnown started the clock for this table, passed to TableProgressText
    // together with the rows done and the total.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                         m_tableTotal->Start)
                               .count();
    m_tableProgress->setText(QString::fromStdString(
        live.Label + ": " + std::to_string(live.Rows) +
        TableProgressText(live.Rows, m_tableTotal->Rows, m_tableTotal->Estimated, seconds)));
}

void TFRM_Main::TableTotalKnown(const std::string& table, std::int64_t rows, bool estimated) {
    // The clock starts here. For example ("Orders", 1200, true) shows "Orders: about 1200 rows"
    // until the live count replaces it.
    m_tableTotal = TableTotal{table, rows, estimated, std::chrono::steady_clock::now()};
    m_tableProgress->setText(QString::fromStdString(
        table + ": " + (estimated ? "about " : "") + std::to_string(rows) + " rows"));
}

void TFRM_Main::StatusLogScrolled(const TStatusLog&) {
    if (m_statusView)
        m_statusView->Scroll();
}

void TFRM_Main::StatusLabelChanged(const std::string& caption) {
    m_statusLabel->setText(QString::fromStdString(caption));
    // repaint() draws the label at once instead of waiting for the event loop.
    m_statusLabel->repaint();
}

void TFRM_Main::ProgressChanged(std::int64_t position, std::int64_t maximum) {
    // The bar counts in int; a script of gigabytes is shown in larger steps.
    std::int64_t divisor = 1;
    // Example: a maximum of 5,000,000,000 exceeds INT_MAX (2,147,483,647). One step gives a
    // divisor of 1024 and a range of 4,882,812, and a position of 2,500,000,000 shows as
    // 2,441,406.
    while (maximum / divisor > INT_MAX)
        divisor *= 1024;
    // A maximum of 0 would make the bar a busy indicator; it stays empty instead.
    m_progress->setRange(0, std::max<int>(1, static_cast<int>(maximum / divisor)));
    // The position is divided by the same divisor, so the bar's fraction stays the same.
    m_progress->setValue(static_cast<int>(position / divisor));
}

void TFRM_Main::ErrorCounted(int errorCount) {
    m_errorCount = errorCount;
    UpdateStatusBar();
}

void TFRM_Main::CancelEnabledChanged(bool enabled) {
    m_cancel->setEnabled(enabled);
}

void TFRM_Main::RunningChanged(bool running) {
    // The last drawing of a run shows every line.
    if (!running) {
        // Lines still pending when the run ends are drawn, then the table progress is cleared.
        flushStatusLog();
        m_tableTotal.reset();
        m_tableProgress->clear();
    }
    // While the run works on the connections, the schema and the options, nothing may change
    // them: every command but Cancel, the viewers and Exit waits.
    for (QAction* action : {m_new, m_open, m_save, m_saveAs, m_refresh, m_export})
        action->setEnabled(!running);
    // A dialog that waits for its close would hold the run still until then, and the table view
    // and the check would read through the run's own connections: they wait for its end.
    for (QAction* action : {m_viewTables, m_popViewTable, m_popCheckTarget, m_popVerify,
                            m_popOrderByKeys,
                            findChild<QAction*>(QStringLiteral("MNU_About")),
                            findChild<QAction*>(QStringLiteral("General1"))})
        action->setEnabled(!running);
    // Every Template item except Exit, including the Recent submenu's action.
    for (QAction* action : findChild<QMenu*>(QStringLiteral("MNU_Template"))->actions()) {
        if (action->objectName() != QStringLiteral("Exit1"))
            action->setEnabled(!running);
    }
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_connectionBox, m_optionsBox, m_checkAll, m_checkTarget,
                                         m_moveUp, m_moveDown, m_tables, m_fields})
        widget->setEnabled(!running);
    // The row filter and Count also need a current table. Outside a run they are enabled only when
    // m_filterTable is set.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_rowFilter, m_countRows})
        widget->setEnabled(!running && m_filterTable);
}

bool TFRM_Main::askBeforeExport() {
    // Yes saves and goes on, No goes on without saving, and Cancel or Escape returns false.
    if (m_modified) {
        // Cancel (or Escape) starts nothing; only Yes and No go on to the export.
        const std::optional<bool> save =
            m_options.Prompts->AskYesNoCancel(this, QString::fromLatin1(kSaveBeforeExport));
        if (!save)
            return false;
        if (*save)
            MNU_SaveClick();
    }
    // Rows of the target go for good: the user hears which tables first, once.
    if (m_odbc->isChecked() && m_deleteRecs->isChecked() && m_target->Connected()) {
        QString tables;
        for (int i = 0; i < m_schema.CountTables(kCountAll); ++i) {
            const TZTTable* table = m_schema.GetTable(i);
            // Only the tables the run will copy, ticked and not grayed, are listed. If none
            // qualifies, no question is asked.
            if (table->Export && !table->Grayed)
                tables += QStringLiteral("\n") + QString::fromStdString(table->TableName);
        }
        if (!tables.isEmpty() && !m_options.Prompts->AskYesNo(
                                     this, QString::fromLatin1(kDeleteBeforeExport).arg(tables)))
            return false;
    }
    return true;
}

ExportOutcome TFRM_Main::runOnThread(const ExportCommandState& state) {
    // The run goes on its own thread while the window stays live: drawn, answering Cancel and
    // closing at once, however long a driver call takes.
    struct OnThread {
        TFRM_Main& window;
        explicit OnThread(TFRM_Main& w) : window(w) {
            // During the run, status news goes to the relay. The destructor hands it back to the
            // window and resets the controls even if the run throws.
            window.m_status.SetHost(window.m_relay.get());
            window.m_runOnThread = true;
            window.RunningChanged(true);
            window.m_cancel->setEnabled(true);
        }
        ~OnThread() {
            window.m_runOnThread = false;
            window.m_status.SetHost(&window);
            window.RunningChanged(false);
            window.m_cancel->setEnabled(false);
        }
    } onThread{*this};
    ExportOutcome outcome = ExportOutcome::NotStarted;
    // The first function is the run. The second is the poll, which takes the relay's news every
    // kRunPollMs while the run lasts.
    RunWhileLive(
        [&] {
            // The run's thread, not the window's, gives way to other work.
            GiveWayToOtherWork();
            outcome = m_run->TLB_ExportClick(state);
        },
        [this] { takeRunNews(); }, kRunPollMs);
    return outcome;
}

void TFRM_Main::TLB_ExportClick() {
    if (IsRunning() || !askBeforeExport())
        return;
    // The resume question comes before the settings are collected for the run, so a refused resume
    // starts from the first table.
    const std::vector<std::string> resume = tablesToResume();
    m_errorCount = 0;
    // The run works on copies of the stored settings, filled from the controls, so the stored
    // settings are not changed.
    TConnInfo info = m_connInfo;
    MiscOptions misc = m_miscOptions;
    CollectSettings(info, misc);
    // The previous run is dropped before the relay it was built with is replaced.
    m_run.reset();
    m_relay = std::make_unique<TRunRelay>(info, misc, m_templateFile.FilePath);
    // The grid's key list is the shown table's; the run fills its own.
    m_runKeys = m_primaryKeys;
    m_run = std::make_unique<TExportRun>(
        ExportContext{*m_source, *m_target, m_schema, m_connInfo, m_miscOptions, m_runKeys},
        *m_relay, m_status,
        ExportSettings{m_options.ProgramFolder, m_options.Locale,
                       ReadMaskKeyFile(SettingsPath())});
    // The destructor runs on every exit from this function. If a close was asked for during the
    // run, it queues close(), and closeEvent then finds no run going.
    struct CloseWhenAsked {
        TFRM_Main& window;
        ~CloseWhenAsked() {
            if (window.m_closeAfterRun)
                QTimer::singleShot(0, &window, &QWidget::close);
        }
    } closeWhenAsked{*this};
    m_run->ResumeFrom(resume);
    // The tick count before the run. If Follow foreign keys ticked more tables, the count
    // afterwards differs.
    const int tickedBefore = m_schema.CountTables(kCountExport);
    const ExportOutcome outcome =
        runOnThread({m_odbc->isChecked(), m_fileEdit->text().toStdString()});
    // Tables the run ticked for the rows copied rows refer to show ticked, to be saved.
    if (m_schema.CountTables(kCountExport) != tickedBefore) {
        m_tableModel->TicksChanged();
        m_modified = true;
        UpdateStatusBar();
    }
    // A run that never started shows no summary, and neither does a run ended by a close. The
    // summary dialog is created once, placed in slot 0 and then reused.
    if (outcome != ExportOutcome::NotStarted && !m_closeAfterRun) {
        if (!m_summary) {
            m_summary = new TFRM_Summary(this);
            placeBeside(*m_summary, 0);
        }
        m_summary->ShowSummary(m_run->Summary());
    }
}

std::vector<std::string> TFRM_Main::tablesToResume() {
    // Resuming applies only to a run into a connected target. A script-file run always starts from
    // the beginning.
    if (!m_odbc->isChecked() || !m_target->Connected())
        return {};
    TConnInfo info = m_connInfo;
    MiscOptions misc = m_miscOptions;
    CollectSettings(info, misc);
    std::optional<JournalState> journal;
    try {
        journal = TRunJournal(m_options.ProgramFolder).Read();
    } catch (const std::exception&) {
        // A journal that cannot be read offers nothing to resume; the run writes a new one.
    }
    // A journal is offered only if it lists committed tables and its identity shows no differences
    // from the current template, settings and schema.
    if (!journal || journal->Committed.empty() ||
        !TRunJournal::Differences(journal->Identity,
                                  IdentityOf(m_templateFile.FilePath, info, misc, m_schema))
             .empty())
        return {};
    // Example: committed tables Orders and Customers are offered as 2 tables, "Orders, Customers".
    QString names;
    for (const std::string& table : journal->Committed)
        names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(table);
    if (!m_options.Prompts->AskYesNo(this, QString::fromLatin1(kResumeQuestion)
                                               .arg(journal->Committed.size())
                                               .arg(names)))
        return {};
    return journal->Committed;
}

void TFRM_Main::TLB_CancelClick() {
    // Cancel works on the run object; the button is switched off even when no run exists.
    if (m_run)
        m_run->TLB_CancelClick();
    m_cancel->setEnabled(false);
}

void TFRM_Main::takeRunNews() {
    if (!m_relay)
        return;
    // Take empties the relay, so each piece of news is handled once.
    const TRunRelay::News news = m_relay->Take();
    if (news.Total)
        TableTotalKnown(news.Total->Table, news.Total->Rows, news.Total->Estimated);
    // The log, label and progress are passed to the callback, and only the parts the news marks as
    // changed are redrawn.
    m_status.Read([&](const TStatusLog& log, const std::string& label, std::int64_t position,
                      std::int64_t maximum) {
        // size_t's maximum means no line of the log changed since the last poll.
        if (news.FirstChanged != std::numeric_limits<size_t>::max())
            StatusLogChanged(log, news.FirstChanged);
        if (news.Scrolled)
            StatusLogScrolled(log);
        if (news.LabelChanged)
            StatusLabelChanged(label);
        if (news.ProgressChanged)
            ProgressChanged(position, maximum);
    });
    // Errors and CancelEnabled are optional: an empty value means no change to report.
    if (news.Errors)
        ErrorCounted(*news.Errors);
    // A run asked to stop before it began enables Cancel as it starts: it stays off.
    if (news.CancelEnabled)
        CancelEnabledChanged(*news.CancelEnabled && !(m_run && m_run->CancelRequested()));
}

void TFRM_Main::leaveTheRun() {
    // The size is stored first, because the program may end right afterwards.
    storeWindowSize();
    hide();
    // When a handler for this case is given, it ends things instead of this method.
    if (m_options.EndWithoutTheRun) {
        m_options.EndWithoutTheRun();
        return;
    }
    // std::_Exit runs no destructors or atexit handlers and need not flush C streams, so every
    // stream is flushed first.
    std::fflush(nullptr);
    std::_Exit(0);
}

void TFRM_Main::filterTableList() {
    // The search is trimmed and matched case-insensitively anywhere in the name. For example "ord"
    // shows Orders and CustomerOrders. A blank search shows every row.
    const QString wanted = m_tableSearch->text().trimmed();
    for (int row = 0; row < m_tableModel->rowCount(); ++row) {
        const QString name = m_tableModel->index(row).data().toString();
        m_tables->setRowHidden(row,
                               !wanted.isEmpty() && !name.contains(wanted, Qt::CaseInsensitive));
    }
}

void TFRM_Main::UpdateStatusBar() {
    // StatusBarTexts returns four texts, one per panel in order; panel 0 is drawn in red.
    StatusBarInputs inputs;
    inputs.ErrorCount = m_errorCount;
    inputs.SourceConnected = m_source->Connected();
    inputs.TableListCount = m_tables->count();
    inputs.TablesToExport = m_schema.CountTables(kCountExportNotGrayed);
    inputs.TemplateFilePath = m_templateFile.FilePath;
    const auto texts = StatusBarTexts(inputs);
    for (int i = 0; i < 4; ++i)
        m_panels[i]->setText(QString::fromStdString(texts[static_cast<size_t>(i)]));
}

// The viewers.

void TFRM_Main::TLB_ViewClick() {
    // The toolbar's popup uses the same enabling as the View menu.
    View1Click();
}

void TFRM_Main::View1Click() {
    // Each item is enabled when the menu opens, from whether its file exists at that moment.
    const bool errorLog =
        std::filesystem::exists(m_options.ProgramFolder / std::string(kErrorLogFileName));
    const QString file = m_fileEdit->text();
    // The SQL file is offered only in script-file mode, with a path chosen and the file present.
    const bool sqlFile = m_file->isChecked() && !file.isEmpty() && QFile::exists(file);
    m_errorLog->setEnabled(errorLog);
    m_rejectsFile->setEnabled(
        std::filesystem::exists(m_options.ProgramFolder / std::string(kRejectsFileName)));
    m_tempScript->setEnabled(
        std::filesystem::exists(m_options.ProgramFolder / std::string(kTemporaryScriptName)));
    m_sqlFile->setEnabled(sqlFile);
    m_popErrorLog->setEnabled(errorLog);
    m_popSqlFile->setEnabled(sqlFile);
    // Tables... needs a current row in the table list.
    m_viewTables->setEnabled(m_tables->currentRow() >= 0);
}

void TFRM_Main::MNU_ErrorLogClick() {
    OpenInViewer((m_options.ProgramFolder / std::string(kErrorLogFileName)).string());
}

void TFRM_Main::MNU_SQLFileClick() {
    OpenInViewer(m_fileEdit->text().toStdString());
}

void TFRM_Main::POP_ViewTableClick() {
    // With no table selected, nothing opens.
    const TZTTable* table = selectedTable();
    if (!table)
        return;
    // The table view is modal and is given both connections. RunningChanged disables its commands
    // during a run.
    TFRM_TableView view(*m_source, *m_target, table->TableName, *m_options.Prompts,
                        m_options.Locale, this);
    view.exec();
}

void TFRM_Main::MNU_AboutClick() {
    // A modal dialog showing the about text from the window options.
    TFRM_About about(m_options.About, this);
    about.exec();
}

}  // namespace vorlanex
