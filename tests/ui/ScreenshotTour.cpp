// Takes the README's pictures of the window: started on the demo shop, a selection made, after
// an export into a target database, the table view of a copied table and the About box.
//   vorlanex_screenshots OUTPUT_FOLDER SHOP.db TARGET.db
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "ScriptedPrompts.h"
#include "ui/CheckDialog.h"
#include "ui/MainWindow.h"
#include "ui/SummaryDialog.h"
#include "ui/TableView.h"

namespace {

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

bool shoot(QWidget& window, const QString& file) {
    settle();
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SHOP.db TARGET.db\n", argv[0]);
        return 64;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const std::string shop = argv[2];
    const std::string target = argv[3];

    vorlanex::testing::ScriptedPrompts prompts;
    vorlanex::MainWindowOptions options;
    options.ProgramFolder = std::filesystem::path(argv[1]);
    options.Prompts = &prompts;
    vorlanex::TFRM_Main window(options);
    window.StartWith("Provider=SQLite;Data Source=" + shop);
    window.show();
    window.resize(1113, 640);
    if (!shoot(window, out + "/window-connected.png"))
        return 1;

    prompts.ConnectionStrings.push_back("Provider=SQLite;Data Source=" + target);
    window.BTN_ConnExportToClick();
    auto* tables = window.findChild<QAbstractItemView*>(QStringLiteral("CBL_Tables"));
    QAbstractItemModel* list = tables->model();
    for (int i = 0; i < list->rowCount(); ++i)
        list->setData(list->index(i, 0), Qt::Checked, Qt::CheckStateRole);
    tables->setCurrentIndex(list->index(0, 0));
    auto* fields = window.findChild<QAbstractItemView*>(QStringLiteral("LV_Fields"));
    QAbstractItemModel* grid = fields->model();
    for (int i = 0; i < grid->rowCount(); ++i) {
        fields->setCurrentIndex(grid->index(i, 0));
        const QString name = grid->index(i, 0).data().toString();
        if (name == QStringLiteral("email"))
            grid->setData(grid->index(i, 3), Qt::Checked, Qt::CheckStateRole);
        if (name == QStringLiteral("city"))
            grid->setData(grid->index(i, 4), QStringLiteral("Springfield"), Qt::EditRole);
    }
    fields->setCurrentIndex(grid->index(2, 0));
    window.findChild<QCheckBox*>(QStringLiteral("CHK_DeleteRecs"))->setChecked(true);
    if (!shoot(window, out + "/window-selection.png"))
        return 1;

    prompts.Answers.push_back(false);  // not saved as a template first
    prompts.Answers.push_back(true);   // the target's rows are deleted first, as asked
    window.TLB_ExportClick();
    auto* summary = window.findChild<vorlanex::TFRM_Summary*>(QStringLiteral("FRM_Summary"));
    if (!summary || !shoot(*summary, out + "/run-summary.png"))
        return 1;
    summary->close();
    if (!shoot(window, out + "/window-exported.png"))
        return 1;
    // The smallest size the window is used at: every column of the grid still on screen.
    window.resize(900, 520);
    QApplication::processEvents();
    if (!shoot(window, out + "/window-small.png"))
        return 1;
    window.resize(1113, 640);
    QApplication::processEvents();

    // Checked again without deleting first: every row the run copied is in the way now, and a
    // table dropped meanwhile is missing.
    window.findChild<QCheckBox*>(QStringLiteral("CHK_DeleteRecs"))->setChecked(false);
    window.findChild<QCheckBox*>(QStringLiteral("CHK_CreateKeys"))->setChecked(true);
    {
        auto drop = window.TargetConnection().CreateQuery();
        drop->SetSQL("DROP TABLE \"order lines\"");
        drop->ExecSQL();
    }
    window.BTN_CheckTargetClick();
    auto* check = window.findChild<vorlanex::TFRM_Check*>(QStringLiteral("FRM_Check"));
    if (!check || !shoot(*check, out + "/check-target.png"))
        return 1;

    // The table view of the first table, the dropped table as Create would make it again, and
    // the About box, each shot while it is open.
    bool shotAll = true;
    const auto shootModal = [&](const QString& file, const std::function<void()>& open) {
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                shotAll = false;
                return;
            }
            if (auto* view = qobject_cast<vorlanex::TFRM_TableView*>(dialog))
                view->Timer1Timer();
            shotAll = shoot(*dialog, file) && shotAll;
            dialog->accept();
        });
        open();
    };
    shootModal(out + "/create-tables.png", [&] { window.BTN_CreateMissingClick(); });
    check->close();
    tables->setCurrentIndex(list->index(0, 0));
    shootModal(out + "/table-view.png", [&] { window.POP_ViewTableClick(); });
    shootModal(out + "/about.png", [&] { window.MNU_AboutClick(); });
    if (!shotAll)
        return 1;
    for (const auto& [text, kind] : prompts.Messages)
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return prompts.Messages.empty() ? 0 : 1;
}
