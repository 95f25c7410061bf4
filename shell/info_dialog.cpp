/*
 * Builds the Info dialog in its constructor: a fixed-size, modeless window whose labels are placed
 * through TwipsRect and DesignFont. It holds a group box with the version line, two labels styled
 * as links, a wrapped disclaimer and the satellite picture sized to its label. Two helpers create
 * the labels, and the version and disclaimer texts are set last, after every control is placed.
 */
#include "shell/info_dialog.h"

#include <QGroupBox>
#include <QLabel>

#include "shell/artwork.h"
#include "view/design_units.h"

namespace orvens {

namespace {

// Creates a child label of `parent` with the given object name, geometry and font; the parent owns
// it and deletes it with itself.
QLabel* AddLabel(QWidget* parent, const char* name, const QRect& place, const QString& text,
                 const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setFont(font);
    return label;
}

// Works like AddLabel, but with the underlined 11-point sans-serif design font and a text colour
// from DesignColour; it only looks like a link, since no text interaction or link setting is made
// here.
QLabel* AddLinkLook(QWidget* parent, const char* name, const QRect& place, const QString& text)
{
    QFont font = DesignFont(Typeface::SansSerif, 11);
    font.setUnderline(true);
    QLabel* label = AddLabel(parent, name, place, text, font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(DesignColour(0x00FF0000)));
    label->setPalette(palette);
    return label;
}

}  // namespace

Info::Info(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    // CustomizeWindowHint with only the title and close hints leaves out the minimize and maximize
    // buttons; the fixed-size hint matches setFixedSize below.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(OrvensIcon());
    setFixedSize(Pixels(8760), Pixels(4380));
    // Deleted when closed, so each opening needs a new Info; with setModal(false) the rest of the
    // program stays usable while it is open.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    // The child labels inherit this palette and so sit on kWhite unless they are given their own
    // palette.
    QPalette white = palette();
    white.setColor(QPalette::Window, QColor(kWhite));
    setPalette(white);
    setAutoFillBackground(true);

    const QFont font = DesignFont(Typeface::SansSerif, 11);
    // The title runs up to the picture: the fallback font is a few pixels wider than the
    // design's.
    AddLabel(this, "Label1", TwipsRect(120, 120, 4080, 375),
             QStringLiteral("ORVENS CW Telemetry Decoder"), DesignFont(Typeface::SansSerif, 18));
    AddLabel(this, "Label3", TwipsRect(120, 600, 3255, 255),
             QStringLiteral("Ground software of the ORVENS team"), font);
    AddLabel(this, "Label10", TwipsRect(120, 840, 3255, 255),
             QStringLiteral("for listeners of the CW beacons"), font);
    AddLabel(this, "Label8", TwipsRect(120, 1080, 735, 255), QStringLiteral("QT7XV"),
             DesignFont(Typeface::SansSerif, 11, true));

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(TwipsRect(120, 1440, 3375, 615));
    // Starts empty and is filled at the end of the constructor; its geometry is relative to the
    // frame, not to the dialog.
    QLabel* version = AddLabel(frame, "Label2", TwipsRect(120, 240, 3135, 255), QString(), font);
    version->setAlignment(Qt::AlignCenter);

    AddLabel(this, "Label6", TwipsRect(120, 2280, 855, 255), QStringLiteral("Homepage:"), font);
    AddLinkLook(this, "Label4", TwipsRect(1080, 2280, 1815, 255),
                QStringLiteral("orvens.example.org"));
    AddLabel(this, "Label7", TwipsRect(120, 2520, 615, 255), QStringLiteral("e-mail:"), font);
    AddLinkLook(this, "Label5", TwipsRect(1080, 2520, 1815, 255),
                QStringLiteral("qt7xv@example.org"));

    QLabel* disclaimer = AddLabel(this, "Label11", TwipsRect(120, 3000, 8535, 1215), QString(),
                                  DesignFont(Typeface::Arial, 11));
    // Word wrap spreads the long disclaimer over several lines of the label's width. The label's
    // own palette changes the text colour for this label only.
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette grey = disclaimer->palette();
    grey.setColor(QPalette::WindowText, QColor(DesignColour(0x00808080)));
    disclaimer->setPalette(grey);

    // One rectangle both places the label and sizes the pixmap, so the picture fills its label
    // exactly.
    const QRect picturePlace = TwipsRect(4200, 120, 4500, 2685);
    QLabel* picture = AddLabel(this, "Image1", picturePlace, QString(), font);
    picture->setPixmap(SatellitePicture(picturePlace.width(), picturePlace.height()));

    // What the dialog writes when it loads.
    version->setText(QStringLiteral("Version ") + QLatin1String(kVersionNumber) +
                     QStringLiteral("    (") + QLatin1String(kVersionDate) + QStringLiteral(")"));
    disclaimer->setText(QStringLiteral(
        "This program is provided \"as is\", without warranty of any kind, express or implied, "
        "including but not limited to the warranties of merchantability, fitness for a "
        "particular purpose and noninfringement. In no event shall the authors be liable for "
        "any claim, damages or other liability arising from the use of the program or of the "
        "telemetry values it shows."));
}

}  // namespace orvens
