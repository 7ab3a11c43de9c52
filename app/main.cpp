#include <QApplication>
#include <QStyleFactory>
#include <clocale>
#include <string>

#include "app/ProcessSetup.h"
#include "model/LocaleFormats.h"
#include "storage/ProgramFolder.h"
#include "ui/MainWindow.h"
#include "ui/Prompts.h"

int main(int argc, char** argv) {
    vorlanex::KeepLargeBuffersOffTheHeap();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorlanex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorlanex"));
    // The same look on every desktop, with the style's own pictures.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    vorlanex::MainWindowOptions options;
    std::setlocale(LC_ALL, "");
    options.Locale = vorlanex::LocaleFormats::FromSystem();
    // Numbers travel between drivers and SQL text in the C locale's form.
    std::setlocale(LC_NUMERIC, "C");
    options.ProgramFolder = vorlanex::ProgramFolder(vorlanex::ProgramFolderInputs::FromProcess());
    vorlanex::QtPrompts prompts;
    options.Prompts = &prompts;

    vorlanex::TFRM_Main window(options);
    const QStringList arguments = QApplication::arguments();
    // Exactly one parameter: a connection string for the source, or a template to open.
    if (arguments.size() == 2)
        window.StartWith(arguments.at(1).toStdString());
    window.show();
    return QApplication::exec();
}
