#include "view/records_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProgressDialog>

#include "decoding/layouts.h"

namespace orvens {

RecordsWindow::RecordsWindow(const TextRecords& records, QWidget* parent)
    : QTableView(parent), table_(new RecordsTable(records, this))
{
    setObjectName(QStringLiteral("RecordsTable"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Records"));
    setModel(table_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // Fixed row heights and column widths: nothing measures every row of a long log.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultSectionSize(fontMetrics().horizontalAdvance(u'0') * 10);
    setColumnWidth(RecordsTable::Received,
                   fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00T00:00:00Z ")));
    setColumnWidth(RecordsTable::Layout, fontMetrics().horizontalAdvance(u'0') * 7);
    setColumnWidth(RecordsTable::Title, fontMetrics().horizontalAdvance(u'0') * 22);
    setSortingEnabled(true);
    horizontalHeader()->setSortIndicator(RecordsTable::Number, Qt::AscendingOrder);
    resize(900, 500);

    table_->SetProgress([this](std::int64_t done, std::int64_t total) {
        // Shown only when the sort lasts past half a second.
        if (!progress_) {
            progress_ = new QProgressDialog(QStringLiteral("Sorting the records\u2026"),
                                            QStringLiteral("Cancel"), 0, 1000, this);
            progress_->setWindowModality(Qt::WindowModal);
            progress_->setMinimumDuration(500);
            progress_->setAutoReset(false);
        }
        if (done == 0)
            progress_->reset();
        progress_->setValue(int(done * 1000 / std::max<std::int64_t>(total, 1)));
        return !progress_->wasCanceled();
    });

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!selecting_ && current.isValid())
                    emit RecordChosen(table_->RecordOfRow(current.row()));
            });
    auto* copy = new QAction(QStringLiteral("Copy as CSV"), this);
    copy->setObjectName(QStringLiteral("RecordsCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &RecordsWindow::CopyRows);
    addAction(copy);
}

void RecordsWindow::SelectRecord(std::int64_t n)
{
    const int row = table_->RowOfRecord(n);
    if (row < 0)
        return;
    const QModelIndex index =
        table_->index(row, currentIndex().isValid() ? currentIndex().column() : 0);
    if (currentIndex().row() == row)
        return;
    selecting_ = true;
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

void RecordsWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy as CSV"), this, &RecordsWindow::CopyRows);
    copy->setEnabled(selectionModel()->hasSelection());
    const QModelIndex at = indexAt(viewport()->mapFrom(this, event->pos()));
    if (at.isValid() && at.column() >= RecordsTable::FirstSlot) {
        const std::int64_t n = table_->RecordOfRow(at.row());
        const int slot = at.column() - RecordsTable::FirstSlot;
        const FrameLayout layout = table_->LayoutOfRecord(n);
        const LayoutTable* layoutTable = TableOf(layout);
        if (layoutTable && layoutTable->Slots[std::size_t(slot)].Source.Kind != FieldKind::None) {
            QAction* limits = menu.addAction(
                QStringLiteral("Limits of %1\u2026")
                    .arg(QString::fromUtf8(layoutTable->Slots[std::size_t(slot)].Caption)));
            connect(limits, &QAction::triggered, this,
                    [this, layout, slot] { emit LimitsAsked(layout, slot); });
        }
    }
    menu.exec(event->globalPos());
}

}  // namespace orvens
