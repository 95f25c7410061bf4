#include "shell/window_design.h"

#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include "shell/window_geometry.h"
#include "view/design_units.h"
#include "view/elided_label.h"
#include "view/navigator_bar.h"
#include "view/slot_chart.h"

namespace orvens {

namespace {

template <class Widget>
Widget* Place(Widget* widget, const char* name, const QRect& place, const QFont& font)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(place);
    widget->setFont(font);
    return widget;
}

void SetColours(QWidget* widget, QPalette::ColorRole backgroundRole, const QColor& background,
                const QColor& text)
{
    QPalette palette = widget->palette();
    palette.setColor(backgroundRole, background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
}

// Holds the inner area; asks for its full design size, where a scroll area would offer a
// fraction of it.
class InnerScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
};

}  // namespace

WindowDesign BuildWindowDesign(QMainWindow* window)
{
    WindowDesign d;
    const QFont windowFont = DesignFont(Typeface::SansSerif, 13, true);
    const QFont smallFont = DesignFont(Typeface::SansSerif, 11);
    const QColor buttonFace = window->palette().color(QPalette::Button);

    auto* inner = new QWidget(window);
    d.Inner = inner;
    inner->setObjectName(QStringLiteral("InnerArea"));
    inner->setFont(windowFont);
    d.DesignInner = QSize(Pixels(9945), Pixels(8745));
    inner->resize(d.DesignInner);

    d.Text8 = Place(new QPlainTextEdit(inner), "Text8", TwipsRect(120, 0, 9735, 1335),
                    DesignFont(Typeface::CourierNew, 12));
    // The vertical scroll bar comes when the text outgrows the box. Kept always on, it leaves
    // the editor without a relayout at the box's width after the text is replaced, and the
    // editor then searches every line for the widest one whenever the widest shrinks: typing
    // at the end of the longest line would cost time in proportion to the box.
    d.Text8->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d.Text8->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Long lines break anywhere. Breaking at word ends has the layout look for the end of a long
    // word again for every screen line of it: time in the square of its length, a minute's
    // freeze for a line of a megabyte without blanks.
    d.Text8->setWordWrapMode(QTextOption::WrapAnywhere);
    // Tab moves on, as in a dialog: Form1 gives Ctrl+Tab to type one.
    d.Text8->setTabChangesFocus(true);
    {
        QPalette palette = d.Text8->palette();
        palette.setColor(QPalette::Base, QColor(DesignColour(0x00F0F0F0)));
        d.Text8->setPalette(palette);
    }
    d.Text8->setPlaceholderText(
        QStringLiteral("Paste CW decoder lines here, or open a log with File \u2192 Open"));
    d.View.Panel = BuildSlotPanel(inner);

    d.View.Label3 =
        Place(new ElidedLabel(inner), "Label3", TwipsRect(3840, 3840, 3135, 255), windowFont);
    SetColours(d.View.Label3, QPalette::Window, buttonFace, QColor(DesignColour(0x00C00000)));
    d.View.Label4 = Place(new QLabel(inner), "Label4", TwipsRect(7200, 3840, 2655, 255),
                          DesignFont(Typeface::Consolas, 13));
    // Raw data is pasted text: never markup.
    d.View.Label4->setTextFormat(Qt::PlainText);

    d.View.Frame1 =
        Place(new QGroupBox(inner), "Frame1", TwipsRect(120, 4080, 9735, 4095), windowFont);
    // The chart ends inside its frame (by design it would reach 8 pixels below the frame's
    // bottom edge, hiding its row labels).
    QRect chartPlace = TwipsRect(120, 240, 9495, 3975);
    chartPlace.setBottom(d.View.Frame1->height() - 3);
    d.View.MSChart1 = Place(new SlotChart(d.View.Frame1), "MSChart1", chartPlace, smallFont);
    d.View.MSChart1->setToolTip(QStringLiteral("graphical value"));
    // Nothing in the chart answers keys.
    d.View.MSChart1->setFocusPolicy(Qt::NoFocus);

    d.Command1 = Place(new QPushButton(QStringLiteral("S"), inner), "Command1",
                       TwipsRect(120, 8280, 495, 255), smallFont);
    // "S" alone tells nothing; the key is the caption's letter.
    d.Command1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    d.Command1->setToolTip(QStringLiteral("Save a screenshot of the window (%1)")
                               .arg(d.Command1->shortcut().toString(QKeySequence::NativeText)));

    // The counter reaches left into the status line's room (by design it is 49 pixels wide,
    // too narrow for counts past a few hundred): "#2147483647 / 2147483647" fits. Both keep
    // their right edges.
    d.Text7 = Place(new QLineEdit(inner), "Text7", TwipsRect(720, 8280, 4935, 255), smallFont);
    d.Text7->setFrame(false);
    // The status line is only written by the program; Tab passes it by.
    d.Text7->setFocusPolicy(Qt::ClickFocus);
    SetColours(d.Text7, QPalette::Base, buttonFace, QColor(DesignColour(0x00808080)));
    // A status longer than the line shows its start; the whole of it is the tooltip.
    QLineEdit* status = d.Text7;
    QObject::connect(status, &QLineEdit::textChanged, status, [status](const QString& text) {
        status->setCursorPosition(0);
        status->setToolTip(
            status->fontMetrics().horizontalAdvance(text) > status->width() ? text : QString());
    });

    d.View.Text2 =
        Place(new QLineEdit(inner), "Text2", TwipsRect(5760, 8280, 2895, 285), smallFont);
    d.View.Text2->setReadOnly(true);
    d.View.Text2->setFrame(false);
    d.View.Text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    d.View.Text2->setFocusPolicy(Qt::NoFocus);
    SetColours(d.View.Text2, QPalette::Base, buttonFace,
               window->palette().color(QPalette::WindowText));

    d.View.HScroll1 =
        Place(new NavigatorBar(inner), "HScroll1", TwipsRect(8760, 8280, 1095, 375), smallFont);
    // With no records the range is 1..1: the minimum is 1 in every state.
    d.View.HScroll1->setRange(1, 1);
    d.View.HScroll1->setValue(1);
    // Dragging the thumb shows nothing; the record changes when it is released.
    d.View.HScroll1->setTracking(false);

    return d;
}

void LayOutWindowDesign(QMainWindow* window, const WindowDesign& d)
{
    // At the design size every control stands where the design has it; a larger window gives
    // the room to the paste box and the chart, and the slot panel keeps its size.
    using Horizontal = DesignLayout::Horizontal;
    auto* chartLayout = new DesignLayout(d.View.Frame1, d.View.Frame1->size(), QSize());
    chartLayout->Add(d.View.MSChart1, Horizontal::Grow, DesignLayout::NoBand,
                     DesignLayout::BothBands);
    auto* innerLayout = new DesignLayout(d.Inner, d.DesignInner, kSmallestInnerArea);
    const auto add = [innerLayout](QWidget* widget, Horizontal horizontal, unsigned movesBy,
                                   unsigned growsBy) {
        innerLayout->Add(widget, horizontal, movesBy, growsBy);
    };
    add(d.Text8, Horizontal::Grow, DesignLayout::NoBand, DesignLayout::PasteBand);
    add(d.View.Panel.Frame2, Horizontal::Stay, DesignLayout::PasteBand, DesignLayout::NoBand);
    add(d.View.Label3, Horizontal::Stay, DesignLayout::PasteBand, DesignLayout::NoBand);
    add(d.View.Label4, Horizontal::Stay, DesignLayout::PasteBand, DesignLayout::NoBand);
    add(d.View.Frame1, Horizontal::Grow, DesignLayout::PasteBand, DesignLayout::ChartBand);
    add(d.Command1, Horizontal::Stay, DesignLayout::BothBands, DesignLayout::NoBand);
    add(d.Text7, Horizontal::Grow, DesignLayout::BothBands, DesignLayout::NoBand);
    add(d.View.Text2, Horizontal::FollowRight, DesignLayout::BothBands, DesignLayout::NoBand);
    add(d.View.HScroll1, Horizontal::FollowRight, DesignLayout::BothBands, DesignLayout::NoBand);

    // Below the smallest size, on a screen too small for it, scroll bars keep every control
    // within reach.
    auto* scroll = new InnerScroll(window);
    scroll->setObjectName(QStringLiteral("InnerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(d.Inner);
    window->setCentralWidget(scroll);
    window->resize(window->layout()->totalSizeHint());

    // Tab order: paste box, slot options, navigator, button. The options are one stop (the
    // one that is on); arrow keys move among them.
    QWidget* previous = d.Text8;
    auto chain = [&previous](QWidget* next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (QRadioButton* option : d.View.Panel.Option1)
        chain(option);
    chain(d.View.HScroll1);
    chain(d.Command1);
}

}  // namespace orvens
