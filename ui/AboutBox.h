#pragma once

#include <QDialog>
#include <QString>

namespace vorlanex {

// What the About box shows, from the build.
struct AboutInfo {
    // Four numbers joined by ".".
    QString Version;
    // The contact address; empty hides the contact row and the version's mail link.
    QString Contact;
    // The program's README (or its documentation folder) that the "Website:" link opens; empty
    // hides the row.
    QString Website;
};

// The build's own: its version, its contact setting and the first README that exists of the
// installed and the source tree's.
AboutInfo BuildAboutInfo();

// The version of the build as the About box shows it: "major.minor.patch.tweak".
QString VersionText(const QString& projectVersion);

class TFRM_About : public QDialog {
    Q_OBJECT
public:
    explicit TFRM_About(const AboutInfo& info, QWidget* parent = nullptr);
};

}  // namespace vorlanex
