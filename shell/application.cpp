#include "shell/application.h"

#include <QApplication>
#include <QStyleFactory>

#include "shell/artwork.h"

namespace orvens {

void PrepareApplication(QApplication& app, bool styleChosen)
{
    QApplication::setApplicationName(QStringLiteral("ORVENS CW Telemetry Decoder"));
    QApplication::setApplicationVersion(QStringLiteral(ORVENS_VERSION));
    // Ties the window to its installed desktop entry (its icon, on Wayland its name).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvens.Telemetry"));
    // The layout is drawn in pixels; a style with the same metrics everywhere keeps it so.
    // A style named on the command line is the user's explicit choice.
    if (QStyle* fusion = styleChosen ? nullptr : QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    app.setWindowIcon(OrvensIcon());
}

}  // namespace orvens
