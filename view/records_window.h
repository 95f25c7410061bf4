#pragma once
// View → Records: every record as a table over the records model. Choosing a row shows its
// record in the main window, and the main window's record is the one selected here. Sorting
// by a column shows progress when it takes a while; Ctrl+C copies the selected rows as the
// command-line decoder's CSV lines.
//
// Rows are all of one height and the scroll bar counts rows, so the view keeps nothing per
// row: a table view's row header holds an entry for every row, which for a long log costs a
// good part of what the records themselves cost.

#include <cstdint>

#include <QAbstractItemView>
#include <QProgressDialog>

#include "model/records_table.h"

class QHeaderView;

namespace orvens {

class RecordsWindow : public QAbstractItemView {
    Q_OBJECT
public:
    explicit RecordsWindow(const TextRecords& records, QWidget* parent = nullptr);

    RecordsTable& Table() { return *table_; }
    QHeaderView* horizontalHeader() const { return header_; }
    void sortByColumn(int column, Qt::SortOrder order);
    void setColumnWidth(int column, int width);
    int RowHeight() const { return rowHeight_; }

    // Selects the row of record n and scrolls to it, without announcing it back.
    void SelectRecord(std::int64_t n);
    // Copies the selected rows, as CSV lines, to the clipboard.
    void CopyRows();

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    // The user chose record n.
    void RecordChosen(std::int64_t n);
    // The user asked to edit the limits of `slot` of `layout`.
    void LimitsAsked(FrameLayout layout, int slot);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int RowCount() const;
    int FirstRow() const;
    int RowsInPage() const;
    // The row at height y of the viewport, above the first or past the last as y says.
    std::int64_t RowAtY(int y) const;
    int YOfRow(int row) const;

    RecordsTable* table_;
    QHeaderView* header_;
    QProgressDialog* progress_ = nullptr;
    int rowHeight_ = 1;
    bool selecting_ = false;
    bool laying_ = false;
};

}  // namespace orvens
