#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vorlanex {

// The login dialog: the data source shown, a user ID offered, user ID and password typed.
class TFRM_UserIDPass : public QDialog {
    Q_OBJECT
public:
    explicit TFRM_UserIDPass(QWidget* parent = nullptr);

    // In: the data source to show. Out: unchanged.
    std::string DSN;
    // In: the user ID to offer. Out: the user ID typed.
    std::string UserID;
    // Out: the password typed.
    std::string Password;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BTN_OKClick();

    QLabel* m_dsn;
    QLineEdit* m_userID;
    QLineEdit* m_password;
};

}  // namespace vorlanex
