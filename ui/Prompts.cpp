/*
 * Answers the main window's questions with modal Qt dialogs. Each method builds its dialog on the
 * stack, runs exec() and turns the result into an optional, a bool or a filled request, so a
 * cancel reaches the caller as nothing or false. Open and Save share one file-dialog helper that
 * differs only in accept mode.
 */
#include "ui/Prompts.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ui/DataSourceDialog.h"
#include "ui/LoginDialog.h"

namespace vorlanex {

namespace {

// Returns the first selected path, or nothing when the dialog is cancelled or ends with no
// selection.
std::optional<QString> runFileDialog(QWidget* parent, const FileDialogOptions& options,
                                     QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, options.Title, options.InitialFolder, options.Filter);
    dialog.setAcceptMode(mode);
    // Neither dialog requires the file to exist nor asks before replacing one.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without a suffix gets this one added; for example, "backup" becomes
    // "backup.etf".
    dialog.setDefaultSuffix(options.DefaultSuffix);
    // An empty FileName leaves the dialog's own initial selection.
    if (!options.FileName.isEmpty())
        dialog.selectFile(options.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace

std::optional<std::string> QtPrompts::PromptConnectionString(QWidget* parent,
                                                             const std::string& initial) {
    DataSourceDialog dialog(parent);
    dialog.SetConnectionString(initial);
    // Cancelling returns nothing, so the caller can tell it apart from an accepted empty string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.ConnectionString();
}

// Only DSN and UserID are passed in; the password field always starts empty. UserID and Password
// in the request change only on OK.
bool QtPrompts::Login(QWidget* parent, LoginRequest& login) {
    TFRM_UserIDPass dialog(parent);
    dialog.DSN = login.DSN;
    dialog.UserID = login.UserID;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    login.UserID = dialog.UserID;
    login.Password = dialog.Password;
    return true;
}

std::optional<QString> QtPrompts::OpenFileName(QWidget* parent, const FileDialogOptions& options) {
    return runFileDialog(parent, options, QFileDialog::AcceptOpen);
}

std::optional<QString> QtPrompts::SaveFileName(QWidget* parent, const FileDialogOptions& options) {
    return runFileDialog(parent, options, QFileDialog::AcceptSave);
}

bool QtPrompts::AskYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Vorlanex"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // Any ending other than Yes, such as closing the box, counts as No.
    return box.exec() == QMessageBox::Yes;
}

std::optional<bool> QtPrompts::AskYesNoCancel(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Vorlanex"), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    // Escape and closing the box both give Cancel, and so nothing instead of No.
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Cancel)
        return std::nullopt;
    return answer == QMessageBox::Yes;
}

void QtPrompts::ShowMessage(QWidget* parent, const QString& text, MessageKind kind) {
    // Plain, and any other kind, gets no icon.
    const auto icon = kind == MessageKind::Error         ? QMessageBox::Critical
                      : kind == MessageKind::Information ? QMessageBox::Information
                                                         : QMessageBox::NoIcon;
    QMessageBox box(icon, QStringLiteral("Vorlanex"), text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace vorlanex
