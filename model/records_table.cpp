/*
 * Presents a TextRecords as a Qt table model. Cells are filled lazily through RowData's small
 * cache keyed by record number, so only the rows asked for are decoded. When sorted, order_ maps
 * each row to a record number. Follow reacts to RecordsChanged by dropping the cache and then
 * either sorting anew under a model reset, or inserting or removing rows at the end and repainting
 * every cell. sort keeps persistent indexes on their records across a reorder. CsvLines and
 * SetLimits serve the window's copying and its limit colouring.
 */
#include "model/records_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QBrush>
#include <QColor>
#include <QLocale>

#include "decoding/display.h"
#include "decoding/layouts.h"
#include "model/record_finder.h"
#include "records/output_buffer.h"
#include "records/record_format.h"

namespace orvens {

namespace {

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString FromCodePoints(std::u32string_view text)
{
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

bool Written(const LayoutTable& table, int slot)
{
    // A slot is written by a layout when its source kind is not None; cells of unwritten slots
    // stay empty.
    return table.Slots[std::size_t(slot)].Source.Kind != FieldKind::None;
}

// Sort keys: a record without one (an unwritten slot, no stamp) goes last either way.
constexpr double kNoKey = std::numeric_limits<double>::quiet_NaN();

}  // namespace

RecordsTable::RecordsTable(const TextRecords& records, QObject* parent)
    : QAbstractTableModel(parent), records_(records), count_(records.RecordCount())
{
    connect(&records_, &TextRecords::RecordsChanged, this, &RecordsTable::Follow);
}

int RecordsTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

int RecordsTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

std::int64_t RecordsTable::RecordOfRow(int row) const
{
    if (row < 0 || row >= count_)
        return 0;
    // order_ holds record numbers as int32, one per row.
    return order_.empty() ? row + 1 : order_[std::size_t(row)];
}

const RecordsTable::Row* RecordsTable::RowData(std::int64_t n) const
{
    // The cache is direct-mapped: record n takes entry n % 256, so records 1 and 257 evict each
    // other. N = 0 marks an empty entry, since record numbers start at 1.
    Row& row = cache_[std::size_t(n) % kCachedRows];
    if (row.N == n)
        return &row;
    std::optional<FrameRecord> record = records_.Record(n);
    // A number the records no longer hold leaves the entry as it was, and the cell shows nothing.
    if (!record)
        return nullptr;
    row.N = n;
    row.Record = std::move(*record);
    // The received text is computed only for stamped records, because TextRecords::Received walks
    // the marks before record n.
    row.Received = row.Record.Stamp ? FromUtf8(records_.Received(n)) : QString();
    return &row;
}

QVariant RecordsTable::data(const QModelIndex& index, int role) const
{
    // Roles the table does not serve return early, before any record is read.
    if (!index.isValid() || index.row() >= count_ ||
        (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::ToolTipRole &&
         role != Qt::TextAlignmentRole))
        return {};
    const int column = index.column();
    // Alignment depends on the column alone, so it is answered without reading the record.
    if (role == Qt::TextAlignmentRole)
        return column == Number || column >= FirstSlot
                   ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                   : QVariant();
    const std::int64_t n = RecordOfRow(index.row());
    const Row* row = RowData(n);
    if (!row)
        return {};
    const FrameRecord& record = row->Record;
    const LayoutTable* table = TableOf(record.Layout);
    if (column < FirstSlot) {
        // The fixed columns are never coloured.
        if (role == Qt::ForegroundRole)
            return {};
        switch (column) {
        case Number: return QVariant::fromValue(qlonglong(n));
        case Received: return row->Received;
        case Layout: return table ? QString(QLatin1Char(table->Letter)) : QString();
        default: return FromCodePoints(record.Title.View());
        }
    }
    const int slot = column - FirstSlot;
    // One column carries a different slot caption per layout; a record whose layout does not write
    // the slot shows an empty cell.
    if (!table || !Written(*table, slot))
        return {};
    const double value = record.Value[std::size_t(slot)];
    if (role == Qt::ForegroundRole) {
        // Limits are keyed by layout and slot, so the same column can hold different limits for
        // each layout.
        const auto limit = limits_.find({record.Layout, slot});
        if (limit != limits_.end() && limit->second.Outside(value))
            return QBrush(Qt::red);
        return {};
    }
    // Values are shown with the current locale's decimal point.
    const auto text = DisplayText(table->Slots[std::size_t(slot)].Display, value,
                                  QLocale().decimalPoint().toStdString());
    if (!text)
        return {};
    if (role == Qt::ToolTipRole)
        return QStringLiteral("%1: %2").arg(FromUtf8(table->Slots[std::size_t(slot)].Caption),
                                            FromUtf8(*text));
    return FromUtf8(*text);
}

QVariant RecordsTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Number: return QStringLiteral("#");
    case Received: return QStringLiteral("Received");
    case Layout: return QStringLiteral("Layout");
    case Title: return QStringLiteral("Title");
    default: break;
    }
    // The captions of the layouts in the box; each row shows its own layout's slot.
    const int slot = section - FirstSlot;
    QStringList captions;
    for (const LayoutTable* layout : kLayoutTables) {
        const LayoutTable& table = *layout;
        // When the box holds records, layouts that have none are left out, and a caption shared by
        // several layouts appears once. With no captions left, the header falls back to "(slot)",
        // for example "(5)".
        if (!Written(table, slot) || (count_ > 0 && records_.CountOf(table.Layout) == 0))
            continue;
        const QString caption = FromUtf8(table.Slots[std::size_t(slot)].Caption);
        if (!captions.contains(caption))
            captions << caption;
    }
    return captions.isEmpty() ? QStringLiteral("(%1)").arg(slot) : captions.join(u" / ");
}

void RecordsTable::Follow()
{
    // Any cached row may belong to a record that changed, so every entry is invalidated.
    for (Row& row : cache_)
        row.N = 0;
    const int count = records_.RecordCount();
    // A sorted table can move rows anywhere, so it is reset instead of grown. If the progress
    // callback stops the sort, the rows fall back to record order while sortColumn_ keeps its
    // column.
    if (sortColumn_ >= 0) {
        // Sorted anew: the window selects its record again.
        beginResetModel();
        count_ = count;
        if (!Sort(sortColumn_, sortOrder_))
            order_.clear();
        endResetModel();
        return;
    }
    // Unsorted rows are records 1..count, so only the tail changes. Every cell is still repainted,
    // because records before the tail can change in place and their numbers can shift.
    if (count > count_) {
        beginInsertRows({}, count_, count - 1);
        count_ = count;
        endInsertRows();
    } else if (count < count_) {
        beginRemoveRows({}, count, count_ - 1);
        count_ = count;
        endRemoveRows();
    }
    if (count_ > 0)
        emit dataChanged(index(0, 0), index(count_ - 1, kColumnCount - 1));
    // The slot captions depend on which layouts have records, so they can change with any edit.
    emit headerDataChanged(Qt::Horizontal, FirstSlot, kColumnCount - 1);
}

void RecordsTable::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The record under each persistent index is noted before the reorder, so each index can be
    // moved back onto the same record afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::int64_t> records;
    records.reserve(std::size_t(before.size()));
    for (const QModelIndex& index : before)
        records.push_back(RecordOfRow(index.row()));
    if (Sort(column, order)) {
        // Ascending numbers are the records' own order: nothing to keep sorting.
        sortColumn_ = column == Number && order == Qt::AscendingOrder ? -1 : column;
        sortOrder_ = order;
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(RowOfRecord(records[std::size_t(i)]), before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool RecordsTable::Sort(int column, Qt::SortOrder order)
{
    const std::size_t count = std::size_t(count_);
    // The identity permutation of record numbers 1..count.
    std::vector<std::int32_t> sorted(count);
    for (std::size_t i = 0; i < count; ++i)
        sorted[i] = std::int32_t(i + 1);
    const bool descending = order == Qt::DescendingOrder;
    if (column == Number) {
        if (descending)
            std::reverse(sorted.begin(), sorted.end());
        order_ = descending ? std::move(sorted) : std::vector<std::int32_t>();
        return true;
    }

    // The progress callback runs once every 65536 records, including at record 0; a false result
    // stops the sort.
    auto keepGoing = [this, count](std::size_t done) {
        return !progress_ || (done % 65536 != 0) ||
               progress_(std::int64_t(done), std::int64_t(count));
    };
    // Titles need each record's line to be read again, so this column sorts more slowly than the
    // others. QString::compare orders them case-sensitively.
    if (column == Title) {
        std::vector<QString> keys(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (!keepGoing(i))
                return false;
            if (const auto record = records_.Record(std::int64_t(i + 1)))
                keys[i] = FromCodePoints(record->Title.View());
        }
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::int32_t a, std::int32_t b) {
            const int c = keys[std::size_t(a - 1)].compare(keys[std::size_t(b - 1)]);
            return descending ? c > 0 : c < 0;
        });
    } else {
        // Numbers from the marks alone: no line is read again.
        std::vector<double> keys;
        keys.reserve(count);
        const int slot = column - FirstSlot;
        // One SlotValues for each layout that writes the slot; a mark's key for the slot indexes
        // it to give the value.
        std::array<std::optional<SlotValues>, kLayoutCount> values;
        if (column >= FirstSlot) {
            for (std::size_t l = 0; l < kLayoutCount; ++l) {
                if (Written(*kLayoutTables[l], slot))
                    values[l].emplace(kLayoutTables[l]->Layout, slot);
            }
        }
        std::size_t done = 0;
        bool stopped = false;
        VisitReceived(records_, [&](const FrameMark& mark, std::optional<std::int64_t> received) {
            if (stopped || !keepGoing(done++)) {
                stopped = true;
                return;
            }
            std::size_t l = 0;
            // A mark of a layout absent from kLayoutTables leaves l at kLayoutCount and gets no
            // key.
            while (l < kLayoutCount && kLayoutTables[l]->Layout != mark.Layout)
                ++l;
            if (column == Layout) {
                keys.push_back(l < kLayoutCount ? double(kLayoutTables[l]->Letter) : kNoKey);
            } else if (column == Received) {
                keys.push_back(received ? double(*received) : kNoKey);
            } else {
                keys.push_back(l < kLayoutCount && values[l]
                                   ? (*values[l])[mark.Keys[std::size_t(slot)]]
                                   : kNoKey);
            }
        });
        // A stopped walk, or a number of marks that differs from count_, leaves the order as it
        // was.
        if (stopped || keys.size() != count)
            return false;
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::int32_t a, std::int32_t b) {
            const double x = keys[std::size_t(a - 1)], y = keys[std::size_t(b - 1)];
            // Records without a key go last in both directions: the comparison holds only when x
            // has a key and y has none. stable_sort keeps record order among equal keys.
            if (std::isnan(x) || std::isnan(y))
                return !std::isnan(x) && std::isnan(y);
            return descending ? x > y : x < y;
        });
    }
    if (progress_)
        progress_(std::int64_t(count), std::int64_t(count));
    order_ = std::move(sorted);
    return true;
}

int RecordsTable::RowOfRecord(std::int64_t n) const
{
    if (n < 1 || n > count_)
        return -1;
    if (order_.empty())
        return int(n - 1);
    // Looked for rather than kept: a second index would cost as much as the order itself,
    // and a scan of a million rows takes well under a millisecond.
    const auto at = std::find(order_.begin(), order_.end(), std::int32_t(n));
    return at == order_.end() ? -1 : int(at - order_.begin());
}

QString RecordsTable::CsvLines(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        rows.push_back(index.row());
    // A selection gives one index per cell, so rows are sorted and duplicates dropped; selecting
    // three cells of row 4 writes one line.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    std::string bytes;
    {
        // The buffer's sink appends every piece to bytes, which is read only after the flush and
        // after the buffer is gone.
        records::OutputBuffer out([&bytes](std::string_view piece) {
            bytes.append(piece);
            return true;
        });
        records::RecordFormatter formatter(records::OutputFormat::Csv, FrameLayout::None);
        for (const int row : rows) {
            const std::int64_t n = RecordOfRow(row);
            const std::string received = records_.Received(n);
            records_.VisitFrame(n, [&](const FrameHit& hit) {
                formatter.WriteRecord(out, std::uint64_t(n), hit, received);
            });
        }
        out.Flush();
    }
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

void RecordsTable::SetLimits(const SlotLimits& limits)
{
    limits_ = limits;
    // Only the colour role changes. An empty table sends nothing, since index(-1, …) would be
    // invalid.
    if (count_ > 0)
        emit dataChanged(index(0, FirstSlot), index(count_ - 1, kColumnCount - 1),
                         {Qt::ForegroundRole});
}

}  // namespace orvens
