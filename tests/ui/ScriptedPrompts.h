#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/Prompts.h"

namespace vorlanex::testing {

// Answers the window's dialogs from queues that a test fills beforehand, and records what was
// asked. A dialog nobody prepared an answer for fails the test: it would have waited for a
// person.
class ScriptedPrompts final : public IPrompts {
public:
    struct LoginAnswer {
        bool Ok = true;
        std::string UserID;
        std::string Password;
    };

    std::deque<std::optional<std::string>> ConnectionStrings;
    std::deque<LoginAnswer> Logins;
    std::deque<std::optional<QString>> FileNames;
    std::deque<bool> Answers;

    std::vector<LoginRequest> LoginsShown;
    std::vector<FileDialogOptions> FileDialogsShown;
    QStringList Questions;
    std::vector<std::pair<QString, MessageKind>> Messages;

    std::optional<std::string> PromptConnectionString(QWidget*, const std::string&) override {
        return take(ConnectionStrings, "data source dialog");
    }
    bool Login(QWidget*, LoginRequest& login) override {
        LoginsShown.push_back(login);
        const LoginAnswer answer = take(Logins, "login dialog");
        if (!answer.Ok)
            return false;
        login.UserID = answer.UserID;
        login.Password = answer.Password;
        return true;
    }
    std::optional<QString> OpenFileName(QWidget*, const FileDialogOptions& options) override {
        FileDialogsShown.push_back(options);
        return take(FileNames, "open dialog");
    }
    std::optional<QString> SaveFileName(QWidget*, const FileDialogOptions& options) override {
        FileDialogsShown.push_back(options);
        return take(FileNames, "save dialog");
    }
    bool AskYesNo(QWidget*, const QString& text) override {
        Questions.push_back(text);
        return take(Answers, "question");
    }
    // Cancel where a Cancel was scripted for the next three-way question, else the next answer.
    std::optional<bool> AskYesNoCancel(QWidget*, const QString& text) override {
        Questions.push_back(text);
        if (CancelNext) {
            CancelNext = false;
            return std::nullopt;
        }
        return take(Answers, "question");
    }
    bool CancelNext = false;
    void ShowMessage(QWidget*, const QString& text, MessageKind kind) override {
        Messages.emplace_back(text, kind);
    }

private:
    template <typename T>
    static T take(std::deque<T>& queue, const char* what) {
        if (queue.empty())
            throw std::logic_error(std::string("unexpected ") + what);
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};

}  // namespace vorlanex::testing
