#pragma once

#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace vorlanex {

// The three texts the login dialog carries in and out.
struct LoginRequest {
    std::string DSN;
    std::string UserID;
    std::string Password;
};

// How a file dialog is set up. Filter is in Qt's form: "SQL Text File (*.sql)".
struct FileDialogOptions {
    QString Title;
    QString Filter;
    QString DefaultSuffix;
    QString InitialFolder;
    QString FileName;
};

enum class MessageKind { Plain, Information, Error };

// Every dialog and message box of the main window, so that a test can answer them.
class IPrompts {
public:
    virtual ~IPrompts() = default;
    // The data source dialog: the chosen connection string, or nothing when cancelled.
    virtual std::optional<std::string> PromptConnectionString(QWidget* parent,
                                                              const std::string& initial) = 0;
    // The login dialog; true when it ended with OK.
    virtual bool Login(QWidget* parent, LoginRequest& login) = 0;
    virtual std::optional<QString> OpenFileName(QWidget* parent,
                                                const FileDialogOptions& options) = 0;
    virtual std::optional<QString> SaveFileName(QWidget* parent,
                                                const FileDialogOptions& options) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    // A question with Yes, No and Cancel (Escape): nothing for Cancel.
    virtual std::optional<bool> AskYesNoCancel(QWidget* parent, const QString& text) = 0;
    virtual void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) = 0;
};

// The real dialogs.
class QtPrompts final : public IPrompts {
public:
    std::optional<std::string> PromptConnectionString(QWidget* parent,
                                                      const std::string& initial) override;
    bool Login(QWidget* parent, LoginRequest& login) override;
    std::optional<QString> OpenFileName(QWidget* parent, const FileDialogOptions& options) override;
    std::optional<QString> SaveFileName(QWidget* parent, const FileDialogOptions& options) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    std::optional<bool> AskYesNoCancel(QWidget* parent, const QString& text) override;
    void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) override;
};

}  // namespace vorlanex
