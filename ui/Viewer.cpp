/*
 * Launches a file viewer for a path without waiting for it, and reports a failed launch as an
 * exception.
 */
#include "ui/Viewer.h"

#include <QProcess>
#include <QString>
#include <stdexcept>

namespace vorlanex {

void OpenInViewer(const std::string& path) {
    QString viewer = qEnvironmentVariable("VORLANEX_VIEWER");
    // An unset variable and one set to an empty string both fall back to xdg-open.
    if (viewer.isEmpty())
        viewer = QStringLiteral("xdg-open");
    // Only a failed start is caught; the detached viewer's later errors or exit status never reach
    // this code.
    if (!QProcess::startDetached(viewer, {QString::fromStdString(path)}))
        throw std::runtime_error("The viewer " + viewer.toStdString() +
                                 " could not be started to show " + path);
}

}  // namespace vorlanex
