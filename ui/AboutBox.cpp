/*
 * Builds the About dialog. BuildAboutInfo gathers the version, the contact and the first existing
 * README from build macros, and TFRM_About lays them out under a cream header that holds the
 * program icon and name. A grid row is added only for each value that is present, so a shared
 * counter advances once per shown row. Links are labels whose activation is handed to
 * QDesktopServices instead of Qt's own link opening.
 */
#include "ui/AboutBox.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/Icons.h"

namespace vorlanex {

namespace {

constexpr const char* kNoticeFirst = "Copyright \u00A9 2026 the Vorlanex developers.";
constexpr const char* kNoticeSecond = "Provided as is, without warranty of any kind.";

// Returns a bold label owned by parent. The text is read as Latin-1, so only plain ASCII captions
// belong here.
QLabel* caption(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// A label that opens the URL when clicked; the pointing hand shows over it.
QLabel* link(const char* name, const QString& text, const QUrl& url, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // The href is fully percent-encoded and the shown text is HTML-escaped, so a name containing <
    // or & cannot break the rich-text markup.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(url.toString(QUrl::FullyEncoded), text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Opening is left to the handler below, which turns the activated href back into a QUrl for
    // QDesktopServices.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& target) { QDesktopServices::openUrl(QUrl(target)); });
    return label;
}

}  // namespace

QString VersionText(const QString& projectVersion) {
    QStringList parts = projectVersion.split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

AboutInfo BuildAboutInfo() {
    AboutInfo info;
    info.Version = VersionText(QStringLiteral(VORLANEX_VERSION));
    info.Contact = QStringLiteral(VORLANEX_CONTACT);
    // The installed README is tried before the source tree's, and the first that exists on disk
    // wins. If neither exists, Website stays empty and the dialog drops that row.
    for (const char* candidate : {VORLANEX_INSTALLED_README, VORLANEX_SOURCE_README}) {
        if (QFileInfo::exists(QString::fromUtf8(candidate))) {
            info.Website = QString::fromUtf8(candidate);
            break;
        }
    }
    return info;
}

TFRM_About::TFRM_About(const AboutInfo& info, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFRM_About"));
    setWindowTitle(QStringLiteral("About"));
    // Clears only the context-help button from the title bar and keeps the other flags.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("PNL_Header"));
    header->setFixedHeight(72);
    header->setAutoFillBackground(true);
    // With autofill on, the header paints its palette's Window colour, which gives the cream strip
    // behind the icon and name.
    QPalette cream = header->palette();
    cream.setColor(QPalette::Window, QColor(255, 251, 230));
    header->setPalette(cream);
    auto* headerLayout = new QHBoxLayout(header);
    auto* image = new QLabel(header);
    image->setObjectName(QStringLiteral("IMG_Program"));
    image->setPixmap(icons::Program().pixmap(56, 56));
    auto* name = new QLabel(QStringLiteral("Vorlanex"), header);
    name->setObjectName(QStringLiteral("LBL_ProgramName"));
    QFont large = name->font();
    large.setPixelSize(32);
    name->setFont(large);
    headerLayout->addWidget(image);
    // A stretch of 1 gives the name the spare width, so the icon stays at the left.
    headerLayout->addWidget(name, 1);

    auto* rows = new QGridLayout;
    // Column 1 holds the values and takes the spare width, so the captions in column 0 stay
    // narrow.
    rows->setColumnStretch(1, 1);
    // The row counter is shared by both cells of a shown row and advances only after the second
    // cell is placed.
    int row = 0;
    if (!info.Website.isEmpty()) {
        rows->addWidget(caption("Website:", this), row, 0);
        // The link shows just the file name but opens the full local path.
        rows->addWidget(link("LBL_Website", QFileInfo(info.Website).fileName(),
                             QUrl::fromLocalFile(info.Website), this),
                        row++, 1);
    }
    // This is built even when Contact is empty, but only the branches that check Contact use it.
    const QUrl mail(QStringLiteral("mailto:") + info.Contact);
    if (!info.Contact.isEmpty()) {
        rows->addWidget(caption("Contact:", this), row, 0);
        rows->addWidget(link("LBL_Contact", info.Contact, mail, this), row++, 1);
    }
    rows->addWidget(caption("Version:", this), row, 0);
    // With a contact, the version also becomes a mailto link to it; without one, it is plain text
    // under the same object name.
    if (!info.Contact.isEmpty()) {
        rows->addWidget(link("LBL_Version", info.Version, mail, this), row++, 1);
    } else {
        auto* version = new QLabel(info.Version, this);
        version->setObjectName(QStringLiteral("LBL_Version"));
        rows->addWidget(version, row++, 1);
    }

    auto* notice = new QLabel(QStringLiteral("%1\n%2").arg(QString::fromUtf8(kNoticeFirst),
                                                           QString::fromLatin1(kNoticeSecond)),
                              this);
    notice->setObjectName(QStringLiteral("LBL_Notice"));
    notice->setAlignment(Qt::AlignCenter);
    QFont italic = notice->font();
    italic.setItalic(true);
    notice->setFont(italic);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("BTN_Close"));
    // As the default button, Close accepts the dialog when Enter is pressed.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->addLayout(rows);
    // The stretch pushes the notice and the Close button to the bottom.
    body->addStretch();
    body->addWidget(notice);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    body->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    // Zero margins let the header run edge to edge, while the body keeps its own margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addLayout(body, 1);
    // The size is fixed, so a long contact or file name cannot grow the dialog.
    setFixedSize(334, 236);
}

}  // namespace vorlanex
