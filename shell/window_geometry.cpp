#include "shell/window_geometry.h"

#include <algorithm>

#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace orvens {

DesignLayout::DesignLayout(QWidget* parent, QSize design, QSize minimum)
    : QLayout(parent), design_(design), minimum_(minimum)
{
    setContentsMargins(0, 0, 0, 0);
}

DesignLayout::~DesignLayout()
{
    for (Item& item : items_)
        delete item.item;
}

void DesignLayout::Add(QWidget* widget, Horizontal horizontal, unsigned movesBy, unsigned growsBy)
{
    addChildWidget(widget);
    items_.push_back({new QWidgetItem(widget), widget->geometry(), horizontal, movesBy, growsBy});
    invalidate();
}

void DesignLayout::addItem(QLayoutItem* item)
{
    items_.push_back({item, item->geometry(), Horizontal::Stay, NoBand, NoBand});
}

QLayoutItem* DesignLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[std::size_t(index)].item : nullptr;
}

QLayoutItem* DesignLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = items_[std::size_t(index)].item;
    items_.erase(items_.begin() + index);
    return item;
}

void DesignLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Measured on the parent itself: a frame's layout gets the area inside its caption, but
    // the design places children from the frame's corner.
    const QSize size = parentWidget() ? parentWidget()->size() : rect.size();
    const int dw = size.width() - design_.width();
    const int dh = size.height() - design_.height();
    const int paste = PasteShare(dh);
    const auto share = [paste, dh](unsigned bands) {
        return (bands & PasteBand ? paste : 0) + (bands & ChartBand ? dh - paste : 0);
    };
    for (const Item& item : items_) {
        QRect place = item.design;
        if (item.horizontal == Horizontal::Grow)
            place.setWidth(place.width() + dw);
        else if (item.horizontal == Horizontal::FollowRight)
            place.moveLeft(place.left() + dw);
        place.moveTop(place.top() + share(item.movesBy));
        place.setHeight(place.height() + share(item.growsBy));
        // Straight onto the widget: a layout item would bound the place by size hints.
        if (QWidget* widget = item.item->widget())
            widget->setGeometry(place);
        else
            item.item->setGeometry(place);
    }
}

namespace {

// The screen that holds the middle of `place`, else the window's.
const QScreen* ScreenOf(const QWidget* window, const QRect& place)
{
    // A remembered place may lie on another screen than the one the window was made on.
    if (const QScreen* found = QGuiApplication::screenAt(place.center()))
        return found;
    return window->screen();
}

}  // namespace

QRect FitFrame(QRect frame, const QRect& available)
{
    frame.setWidth(std::min(frame.width(), available.width()));
    frame.setHeight(std::min(frame.height(), available.height()));
    // The last top-left corner that keeps the frame inside.
    const QPoint last(available.right() + 1 - frame.width(),
                      available.bottom() + 1 - frame.height());
    frame.moveLeft(std::clamp(frame.left(), available.left(), last.x()));
    frame.moveTop(std::clamp(frame.top(), available.top(), last.y()));
    return frame;
}

QRect CentredFrame(QSize size, const QMargins& margins, const QRect& available)
{
    QRect frame(QPoint(0, 0), size.grownBy(margins));
    frame.moveCenter(available.center());
    return FitFrame(frame, available);
}

void PlaceBeside(QWidget* window, const QWidget* main)
{
    const QRect frame = main->frameGeometry();
    const QScreen* screen = ScreenOf(main, frame);
    QMargins margins = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (margins.isNull())
        margins = kUsualFrame;
    // Not shown yet, it takes the size its layout asks for once it is.
    if (window->layout())
        window->layout()->activate();
    QRect place(QPoint(frame.right() + 1, frame.top()), window->size().grownBy(margins));
    if (screen) {
        const QRect available = screen->availableGeometry();
        place.setSize(place.size().boundedTo(available.size()));
        if (!available.contains(place))
            place.moveRight(frame.left() - 1);
        if (!available.contains(place)) {
            place.moveCenter(frame.center());
            place = FitFrame(place, available);
        }
    }
    window->resize(place.size().shrunkBy(margins));
    window->move(place.topLeft());
}

void PlaceOnScreen(QWidget* window, const QByteArray& remembered, QSize design)
{
    // Qt brings a place remembered on a screen that is gone back onto one.
    if (!remembered.isEmpty() && window->restoreGeometry(remembered) &&
        (window->isMaximized() || window->isFullScreen()))
        return;
    const QScreen* screen = ScreenOf(window, window->geometry());
    if (!screen)
        return;
    // Until the window manager has framed the window its frame is unknown: a usual one is
    // assumed, so that a title bar does not end up above the screen's top.
    QMargins margins = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (margins.isNull())
        margins = kUsualFrame;
    const QRect available = screen->availableGeometry();
    const QRect frame = remembered.isEmpty()
                            ? CentredFrame(design, margins, available)
                            : FitFrame(window->geometry().marginsAdded(margins), available);
    window->setGeometry(frame.marginsRemoved(margins));
}

void FitFramedWindow(QWidget* window)
{
    const QScreen* screen = ScreenOf(window, window->geometry());
    if (window->isMaximized() || window->isFullScreen() || !screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QRect fitted = FitFrame(frame, available);
    if (fitted != frame) {
        const QRect inner = window->geometry();
        const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                               frame.right() - inner.right(), frame.bottom() - inner.bottom());
        window->setGeometry(fitted.marginsRemoved(margins));
    }
}

bool SavedGeometryHasSizes(const QByteArray& saved)
{
    // The layout QWidget::saveGeometry has written since Qt 5.12 (version 3), and the two before.
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frame, normal;
    stream >> magic >> major >> minor >> frame >> normal;
    std::vector<QRect> rects{frame, normal};
    if (major >= 3) {
        qint32 screen = 0, screenWidth = 0;
        quint8 maximized = 0, fullScreen = 0;
        QRect inner;
        stream >> screen >> maximized >> fullScreen >> screenWidth >> inner;
        rects.push_back(inner);
    }
    if (magic != 0x1D9D0CB || stream.status() != QDataStream::Ok)
        return false;
    constexpr int kLargest = 1 << 16;
    return std::all_of(rects.begin(), rects.end(), [](const QRect& r) {
        return r.width() > 0 && r.height() > 0 && r.width() <= kLargest && r.height() <= kLargest;
    });
}

}  // namespace orvens
