/*
 * Implements a table view on QAbstractItemView that paints its own rows at one fixed height, so
 * the vertical scroll bar counts rows while the horizontal one counts pixels. A RecordsTable model
 * supplies the cells, the sorting and the CSV text. The header lays out the columns and follows
 * the horizontal bar. FirstRow, RowAtY and YOfRow convert between row numbers and viewport y, and
 * visualRect, indexAt, setSelection, scrollTo and paintEvent all build on them. A change of
 * current row emits RecordChosen unless SelectRecord made it, and the context menu can ask for a
 * slot's limits.
 */
#include "view/records_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QScrollBar>

#include "decoding/layouts.h"

namespace orvens {

namespace {

// Far enough outside the viewport for any rectangle Qt draws or compares.
constexpr std::int64_t kFarOutside = 1 << 28;

}  // namespace

RecordsWindow::RecordsWindow(const TextRecords& records, QWidget* parent)
    : QAbstractItemView(parent),
      table_(new RecordsTable(records, this)),
      header_(new QHeaderView(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("RecordsTable"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Records"));
    // A row is the font's height plus six pixels; changeEvent recomputes it when the font changes.
    rowHeight_ = fontMetrics().height() + 6;

    header_->setSectionsClickable(true);
    header_->setSortIndicatorShown(true);
    header_->setHighlightSections(false);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    // A new column is ten digit widths wide.
    header_->setDefaultSectionSize(fontMetrics().horizontalAdvance(u'0') * 10);
    header_->setStretchLastSection(false);
    // Row positions, scroll ranges and painting all depend on section sizes, so resizing a column
    // lays out and repaints the view.
    connect(header_, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    // A click on a header sorts the model. The constructor and sortByColumn move the indicator
    // with signals blocked, so this connection does not sort a second time.
    connect(header_, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { table_->sort(column, order); });

    setModel(table_);
    header_->setModel(table_);
    // Removed rows shrink the scroll range; rowsInserted handles the opposite case.
    connect(table_, &QAbstractItemModel::rowsRemoved, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolled a row at a time: the scroll bar's value is the first row shown.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With ScrollPerItem, a single step of 1 moves one row.
    verticalScrollBar()->setSingleStep(1);

    // The Received column is as wide as the sample text plus a space in the current font.
    setColumnWidth(RecordsTable::Received,
                   fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00T00:00:00Z ")));
    setColumnWidth(RecordsTable::Layout, fontMetrics().horizontalAdvance(u'0') * 7);
    setColumnWidth(RecordsTable::Title, fontMetrics().horizontalAdvance(u'0') * 22);
    // Signals are blocked, so setting the first indicator runs no sort at construction.
    header_->blockSignals(true);
    header_->setSortIndicator(RecordsTable::Number, Qt::AscendingOrder);
    header_->blockSignals(false);
    resize(900, 500);

    table_->SetProgress([this](std::int64_t done, std::int64_t total) {
        // Shown only when the sort lasts past half a second.
        if (!progress_) {
            // The dialog is made on the first report and then kept. Because auto-reset is off, it
            // does not reset itself at the maximum; only a report with done 0 resets it for the
            // next sort.
            progress_ = new QProgressDialog(QStringLiteral("Sorting the records\u2026"),
                                            QStringLiteral("Cancel"), 0, 1000, this);
            progress_->setWindowModality(Qt::WindowModal);
            progress_->setMinimumDuration(500);
            progress_->setAutoReset(false);
        }
        if (done == 0)
            progress_->reset();
        // Progress is counted in thousandths: 250 done of 1000 gives 250. A total of 0 is treated
        // as 1, so there is no division by zero.
        progress_->setValue(int(done * 1000 / std::max<std::int64_t>(total, 1)));
        // The callback returns true until Cancel has been pressed.
        return !progress_->wasCanceled();
    });

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // selecting_ keeps a row chosen through SelectRecord from being sent back out as
                // RecordChosen.
                if (!selecting_ && current.isValid())
                    emit RecordChosen(table_->RecordOfRow(current.row()));
            });
    auto* copy = new QAction(QStringLiteral("Copy as CSV"), this);
    copy->setObjectName(QStringLiteral("RecordsCopy"));
    // With WidgetShortcut, the copy key works only while this view has the focus.
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &RecordsWindow::CopyRows);
    addAction(copy);
}

void RecordsWindow::sortByColumn(int column, Qt::SortOrder order)
{
    // The indicator is moved without its signal, so the model is sorted once, by the line below.
    header_->blockSignals(true);
    header_->setSortIndicator(column, order);
    header_->blockSignals(false);
    table_->sort(column, order);
}

// Column widths are kept in the header's sections rather than in the view.
void RecordsWindow::setColumnWidth(int column, int width) { header_->resizeSection(column, width); }

int RecordsWindow::RowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int RecordsWindow::FirstRow() const { return verticalScrollBar()->value(); }

// The count of whole rows that fit the viewport, never fewer than one, so a page step always
// moves.
int RecordsWindow::RowsInPage() const { return std::max(1, viewport()->height() / rowHeight_); }

std::int64_t RecordsWindow::RowAtY(int y) const
{
    // This is floor division, so a negative y counts rows above the first. Example: with a row
    // height of 20, y -1 and y -20 both give -1, and y -21 gives -2.
    const std::int64_t rows = y >= 0 ? y / rowHeight_ : -((rowHeight_ - 1 - y) / rowHeight_);
    return FirstRow() + rows;
}

int RecordsWindow::YOfRow(int row) const
{
    const std::int64_t y = (std::int64_t(row) - FirstRow()) * rowHeight_;
    // The product is computed in 64 bits and clamped to kFarOutside, so a far-off row yields a y
    // that fits in an int.
    return int(std::clamp(y, -kFarOutside, kFarOutside));
}

void RecordsWindow::SelectRecord(std::int64_t n)
{
    const int row = table_->RowOfRecord(n);
    // A record that has no row in the table is ignored.
    if (row < 0)
        return;
    const QModelIndex index =
        table_->index(row, currentIndex().isValid() ? currentIndex().column() : 0);
    // If this row is already current, the selection and the scroll position stay as they are.
    if (currentIndex().row() == row)
        return;
    selecting_ = true;
    // ClearAndSelect with Rows replaces any selection with the whole row.
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    selecting_ = false;
}

void RecordsWindow::CopyRows()
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(table_->CsvLines(rows));
}

QRect RecordsWindow::visualRect(const QModelIndex& index) const
{
    // An index from another model or under another parent has no place in this flat view.
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return {};
    // The x position comes from the header, so it already accounts for horizontal scrolling.
    return QRect(header_->sectionViewportPosition(index.column()), YOfRow(index.row()),
                 header_->sectionSize(index.column()), rowHeight_);
}

void RecordsWindow::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    const int row = index.row();
    const int page = RowsInPage();
    int first = FirstRow();
    // Example: for row 50 with 20 rows a page, PositionAtBottom makes 31 the first row and
    // PositionAtCenter makes 40. EnsureVisible with the first row at 10 also makes it 31.
    switch (hint) {
    case PositionAtTop: first = row; break;
    case PositionAtBottom: first = row - page + 1; break;
    case PositionAtCenter: first = row - page / 2; break;
    case EnsureVisible:
        if (row < first)
            first = row;
        else if (row >= first + page)
            first = row - page + 1;
        break;
    }
    // setValue clamps to the range set in updateGeometries, so a first row past the end stops at
    // the last full page, and a negative one stops at 0.
    verticalScrollBar()->setValue(first);

    const int left = header_->sectionPosition(index.column());
    const int right = left + header_->sectionSize(index.column());
    QScrollBar* across = horizontalScrollBar();
    // The horizontal bar moves only far enough to show the column, and keeps its left edge in view
    // when the column is wider than the viewport.
    if (left < across->value())
        across->setValue(left);
    else if (right > across->value() + viewport()->width())
        across->setValue(std::min(left, right - viewport()->width()));
}

QModelIndex RecordsWindow::indexAt(const QPoint& point) const
{
    // A point above the first row is outside the table.
    if (!model() || point.y() < 0)
        return {};
    const std::int64_t row = RowAtY(point.y());
    const int column = header_->logicalIndexAt(point.x());
    if (row >= RowCount() || column < 0)
        return {};
    return model()->index(int(row), column, rootIndex());
}

QModelIndex RecordsWindow::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int rows = RowCount();
    const int columns = model() ? model()->columnCount(rootIndex()) : 0;
    if (rows == 0 || columns == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current cell, any move starts at column 0 of the top row shown.
    if (!current.isValid())
        return model()->index(FirstRow(), 0, rootIndex());
    std::int64_t row = current.row();
    int column = current.column();
    const bool control = modifiers & Qt::ControlModifier;
    switch (action) {
    case MoveUp: --row; break;
    case MoveDown: ++row; break;
    case MoveLeft: --column; break;
    case MoveRight: ++column; break;
    case MovePageUp: row -= RowsInPage(); break;
    case MovePageDown: row += RowsInPage(); break;
    // Home and End move within the row; with Control they also go to the first or last row.
    case MoveHome:
        if (control)
            row = 0;
        column = 0;
        break;
    case MoveEnd:
        if (control)
            row = rows - 1;
        column = columns - 1;
        break;
    // Next and Previous wrap past the ends of a row onto the neighbouring row.
    case MoveNext:
        if (++column == columns) {
            column = 0;
            ++row;
        }
        break;
    case MovePrevious:
        if (--column < 0) {
            column = columns - 1;
            --row;
        }
        break;
    }
    // A move past an edge is clamped, so PageDown near the end lands on the last row.
    return model()->index(int(std::clamp<std::int64_t>(row, 0, rows - 1)),
                          std::clamp(column, 0, columns - 1), rootIndex());
}

int RecordsWindow::horizontalOffset() const { return horizontalScrollBar()->value(); }

int RecordsWindow::verticalOffset() const
{
    // The offset is the first row times the row height in pixels, capped at kFarOutside.
    return int(std::min<std::int64_t>(std::int64_t(FirstRow()) * rowHeight_, kFarOutside));
}

void RecordsWindow::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags)
{
    const int rows = RowCount();
    const int columns = model() ? model()->columnCount(rootIndex()) : 0;
    if (rows == 0 || columns == 0)
        return;
    // The rectangle may arrive with its corners in any order.
    const QRect area = rect.normalized();
    const auto rowAt = [&](int y) {
        return int(std::clamp<std::int64_t>(RowAtY(y), 0, rows - 1));
    };
    const auto columnAt = [&](int x) {
        const int column = header_->logicalIndexAt(x);
        if (column >= 0)
            return column;
        // A point left of the first section counts as column 0, and one past the last section as
        // the last column.
        return x < header_->sectionViewportPosition(0) ? 0 : columns - 1;
    };
    const int top = rowAt(area.top()), bottom = rowAt(area.bottom());
    const int left = columnAt(area.left()), right = columnAt(area.right());
    // The selection is one block, from the top-left cell to the bottom-right cell of the area.
    selectionModel()->select(QItemSelection(model()->index(top, std::min(left, right), rootIndex()),
                                            model()->index(bottom, std::max(left, right),
                                                           rootIndex())),
                             flags);
}

QRegion RecordsWindow::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int first = FirstRow();
    // last is one row past the last whole row, so a partly shown row at the bottom is included.
    const int last = first + RowsInPage();
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || range.bottom() < first || range.top() > last)
            continue;
        const int top = YOfRow(std::max(range.top(), first));
        const int bottom = YOfRow(std::min(range.bottom(), last) + 1);
        // Each range covers its shown rows across the full width of the viewport.
        region += QRect(0, top, viewport()->width(), bottom - top);
    }
    return region;
}

void RecordsWindow::updateGeometries()
{
    // laying_ stops a call made while this one is still running from doing the work again.
    if (laying_)
        return;
    laying_ = true;
    const int headerHeight = header_->sizeHint().height();
    // The header sits in the top margin, directly above the viewport and as wide as it.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect shown = viewport()->geometry();
    header_->setGeometry(shown.left(), shown.top() - headerHeight, shown.width(), headerHeight);

    const int page = RowsInPage();
    verticalScrollBar()->setPageStep(page);
    // The range ends at the first row of the last full page. Example: 1000 rows with 25 a page
    // give 0 to 975.
    verticalScrollBar()->setRange(0, std::max(0, RowCount() - page));
    horizontalScrollBar()->setPageStep(shown.width());
    horizontalScrollBar()->setSingleStep(std::max(1, header_->defaultSectionSize() / 4));
    horizontalScrollBar()->setRange(0, std::max(0, header_->length() - shown.width()));
    // The header takes the same horizontal offset as the bar.
    header_->setOffset(horizontalScrollBar()->value());
    laying_ = false;
    // The base class is called only after laying_ has been cleared.
    QAbstractItemView::updateGeometries();
}

void RecordsWindow::scrollContentsBy(int, int)
{
    // The vertical scroll bar counts rows, not pixels: everything shown is painted anew.
    header_->setOffset(horizontalScrollBar()->value());
    // The deltas are ignored: the header takes its offset from the bar, and the whole viewport
    // repaints.
    viewport()->update();
}

void RecordsWindow::rowsInserted(const QModelIndex& parent, int first, int last)
{
    QAbstractItemView::rowsInserted(parent, first, last);
    // New rows widen the vertical range.
    updateGeometries();
    viewport()->update();
}

void RecordsWindow::paintEvent(QPaintEvent* event)
{
    // The painter draws on the viewport. An empty table paints nothing, not even grid lines.
    QPainter painter(viewport());
    const int rows = RowCount();
    const int columns = model() ? model()->columnCount(rootIndex()) : 0;
    if (rows == 0 || columns == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Selection and focus are removed from the base state and set again for each cell.
    const QStyle::State base = option.state & ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const QColor grid = QColor::fromRgba(
        QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QRect area = event->rect();
    // Only the rows and columns touched by the dirty rectangle are painted. An edge outside the
    // header's sections gives -1, which is taken as column 0 on the left and as the last column on
    // the right.
    const int first = int(std::max<std::int64_t>(RowAtY(area.top()), 0));
    const int last = int(std::min<std::int64_t>(RowAtY(area.bottom()), rows - 1));
    int leftColumn = header_->logicalIndexAt(area.left());
    int rightColumn = header_->logicalIndexAt(area.right());
    if (leftColumn < 0)
        leftColumn = 0;
    if (rightColumn < 0)
        rightColumn = columns - 1;
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() && current.isValid();
    const QItemSelectionModel* selection = selectionModel();
    painter.setPen(grid);
    for (int row = first; row <= last; ++row) {
        const int y = YOfRow(row);
        for (int column = leftColumn; column <= rightColumn; ++column) {
            const QModelIndex index = model()->index(row, column, rootIndex());
            const int x = header_->sectionViewportPosition(column);
            const int width = header_->sectionSize(column);
            // Each cell is one pixel smaller in each direction, leaving room for its right and
            // bottom grid lines.
            option.rect = QRect(x, y, width - 1, rowHeight_ - 1);
            option.state = base;
            if (selection->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (focus && index == current)
                option.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(index)->paint(&painter, option, index);
            painter.drawLine(x + width - 1, y, x + width - 1, y + rowHeight_ - 1);
        }
        // A row's bottom line spans the whole width of the dirty rectangle.
        painter.drawLine(area.left(), y + rowHeight_ - 1, area.right(), y + rowHeight_ - 1);
    }
}

void RecordsWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // A new font changes the row height, and with it the page size and the scroll range.
        rowHeight_ = fontMetrics().height() + 6;
        updateGeometries();
    }
    QAbstractItemView::changeEvent(event);
}

void RecordsWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy as CSV"), this, &RecordsWindow::CopyRows);
    copy->setEnabled(selectionModel()->hasSelection());
    // The event position is in the widget's coordinates, while indexAt expects the viewport's.
    const QModelIndex at = indexAt(viewport()->mapFrom(this, event->pos()));
    // The limits entry appears only on slot columns, and only for a slot that the row's layout
    // writes.
    if (at.isValid() && at.column() >= RecordsTable::FirstSlot) {
        const std::int64_t n = table_->RecordOfRow(at.row());
        const int slot = at.column() - RecordsTable::FirstSlot;
        const FrameLayout layout = table_->LayoutOfRecord(n);
        const LayoutTable* layoutTable = TableOf(layout);
        if (layoutTable && layoutTable->Slots[std::size_t(slot)].Source.Kind != FieldKind::None) {
            QAction* limits = menu.addAction(
                QStringLiteral("Limits of %1\u2026")
                    .arg(QString::fromUtf8(layoutTable->Slots[std::size_t(slot)].Caption)));
            // layout and slot are captured by value, so the signal names the cell that was
            // right-clicked.
            connect(limits, &QAction::triggered, this,
                    [this, layout, slot] { emit LimitsAsked(layout, slot); });
        }
    }
    // exec blocks until the menu closes. The menu and its actions go away when it leaves scope.
    menu.exec(event->globalPos());
}

}  // namespace orvens
