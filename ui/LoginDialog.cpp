/*
 * Shows a modal login form for one data source and hands back what was typed. The caller fills DSN
 * and UserID before showing the dialog. Each time the dialog shows, FormShow copies those values
 * into the form. OK copies the two edit boxes into UserID and Password before accepting. Cancel
 * rejects and leaves all three strings as they were.
 */
#include "ui/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/NameCompare.h"

namespace vorlanex {

// The form is built once. The public strings are read only when the dialog shows, so they may be
// set at any time before that.
TFRM_UserIDPass::TFRM_UserIDPass(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFRM_UserIDPass"));
    setWindowTitle(QStringLiteral("Database Login"));

    auto* group = new QGroupBox(this);
    auto* form = new QFormLayout(group);
    m_dsn = new QLabel(QStringLiteral("N/A"), group);
    m_dsn->setObjectName(QStringLiteral("LBL_DSN"));
    m_dsn->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    m_dsn->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("Database"), m_dsn);
    auto* line = new QFrame(group);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    form->addRow(line);
    m_userID = new QLineEdit(group);
    m_userID->setObjectName(QStringLiteral("EDT_UserID"));
    form->addRow(QStringLiteral("User ID"), m_userID);
    m_password = new QLineEdit(group);
    m_password->setObjectName(QStringLiteral("EDT_Password"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password"), m_password);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BTN_OK"));
    ok->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BTN_Cancel"));
    connect(ok, &QPushButton::clicked, this, &TFRM_UserIDPass::BTN_OKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    setMinimumWidth(262);
    // A fixed-size constraint makes the window take its layout's size hint, at least 262 pixels
    // wide, and not be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFRM_UserIDPass::showEvent(QShowEvent* event) {
    // The base class handles the event first, so the fields are filled and focus is placed on
    // every showing, not just the first.
    QDialog::showEvent(event);
    FormShow();
}

void TFRM_UserIDPass::FormShow() {
    // A blank DSN leaves the label at its initial "N/A".
    if (!IsBlank(DSN))
        m_dsn->setText(QString::fromStdString(DSN));
    if (!IsBlank(UserID)) {
        m_userID->setText(QString::fromStdString(UserID));
        // With a user ID already offered, only the password is left to type, so it gets the focus.
        m_password->setFocus();
    } else {
        m_userID->setFocus();
    }
}

void TFRM_UserIDPass::BTN_OKClick() {
    // Taken as typed, without trimming.
    UserID = m_userID->text().toStdString();
    Password = m_password->text().toStdString();
    accept();
}

}  // namespace vorlanex
