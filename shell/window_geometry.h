#pragma once
// How the main window grows and shrinks, and where it opens: at its design size every control
// stands at its design place; larger or smaller, the paste box and the chart take the
// difference and everything else keeps its size.

#include <vector>

#include <QByteArray>
#include <QLayout>
#include <QMargins>
#include <QRect>
#include <QSize>

namespace orvens {

// Places each widget at the rectangle it had when it was added, as measured at the parent's
// design size, and moves and stretches it by the difference between the parent's size and
// that design size. The height difference is shared by two bands: a quarter to the paste box,
// the rest to the chart; a widget moves down by the bands above it and grows by those it spans.
class DesignLayout : public QLayout {
public:
    enum Band : unsigned { NoBand = 0, PasteBand = 1, ChartBand = 2, BothBands = 3 };
    enum class Horizontal { Stay, Grow, FollowRight };

    DesignLayout(QWidget* parent, QSize design, QSize minimum);
    ~DesignLayout() override;

    // `widget`, a child of the parent, at its present geometry.
    void Add(QWidget* widget, Horizontal horizontal, unsigned movesBy, unsigned growsBy);

    // The paste box's share of a height difference; the chart has the rest.
    static int PasteShare(int heightDifference) { return heightDifference / 4; }

    QSize sizeHint() const override { return design_; }
    QSize minimumSize() const override { return minimum_; }
    void setGeometry(const QRect& rect) override;
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(items_.size()); }

private:
    struct Item {
        QLayoutItem* item;
        QRect design;
        Horizontal horizontal;
        unsigned movesBy;
        unsigned growsBy;
    };
    QSize design_;
    QSize minimum_;
    std::vector<Item> items_;
};

// The smallest the window's inner area becomes before scroll bars appear: with a menu bar and
// a title bar it fits 1093 x 580, a 1366 x 768 screen at 125 % with a task bar.
inline constexpr QSize kSmallestInnerArea{663, 480};

// What a window manager's frame usually adds, for as long as the real frame is unknown.
inline constexpr QMargins kUsualFrame{4, 32, 4, 4};

// `frame` (a window's outer rectangle) moved, and shrunk where it is larger, so that it lies
// wholly within `available`.
QRect FitFrame(QRect frame, const QRect& available);

// The outer rectangle of a window whose inner size is `size` and frame `margins`, centred on
// `available` and fitted into it.
QRect CentredFrame(QSize size, const QMargins& margins, const QRect& available);

// Opens `window` where it was (`remembered`, as saveGeometry wrote it) fitted onto the screen,
// or else at the `design` size in the middle of the screen.
void PlaceOnScreen(QWidget* window, const QByteArray& remembered, QSize design);

// Once the window manager has framed `window`: its real frame, which may reach further than
// the one assumed, fitted onto its screen (unless maximized or full screen).
void FitFramedWindow(QWidget* window);

// Places `window` (a second window of the program) beside `main` where its screen has room,
// else centred on it, wholly on the screen.
void PlaceBeside(QWidget* window, const QWidget* main);

// Whether `saved` (what QWidget::saveGeometry wrote) holds sizes a window can take: the file
// it is kept in may have been edited. Qt would make a window of a negative size its smallest.
bool SavedGeometryHasSizes(const QByteArray& saved);

}  // namespace orvens
