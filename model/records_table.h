#pragma once
// Every record of the paste box as a table: number, received, layout, title, then the slots
// as the panel shows them, each under its record's own layout. Rows are read from the records
// model when asked for (a page at a time), so a million rows cost no more than the few on
// screen; a sort keeps only the order of the record numbers.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QModelIndexList>

#include "decoding/frame_record.h"
#include "model/slot_limits.h"
#include "model/text_records.h"

namespace orvens {

class RecordsTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Received, Layout, Title, FirstSlot };
    static constexpr int kColumnCount = FirstSlot + kSlotCount;

    explicit RecordsTable(const TextRecords& records, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Sorts by any column: only a permutation of the record numbers is kept.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The record number shown in `row`, and the row that shows record `n` (-1: none).
    std::int64_t RecordOfRow(int row) const;
    int RowOfRecord(std::int64_t n) const;
    FrameLayout LayoutOfRecord(std::int64_t n) const { return records_.LayoutOf(n); }

    // The records of `rows` as orvens-decode writes them in CSV, one line each, in row order.
    QString CsvLines(const QModelIndexList& rows) const;

    void SetLimits(const SlotLimits& limits);
    const SlotLimits& Limits() const { return limits_; }

    // Called during a long sort with how far it is (0..total); returning false stops it, and
    // the order stays as it was.
    using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;
    void SetProgress(Progress progress) { progress_ = std::move(progress); }

private:
    struct Row {
        std::int64_t N = 0;
        FrameRecord Record;
        QString Received;
    };
    const Row* RowData(std::int64_t n) const;
    void Follow();
    bool Sort(int column, Qt::SortOrder order);

    const TextRecords& records_;
    int count_ = 0;
    std::vector<std::int32_t> order_;  // empty: record order
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    SlotLimits limits_;
    Progress progress_;
    // The rows decoded last: a page or two of a table on screen.
    static constexpr std::size_t kCachedRows = 256;
    mutable std::array<Row, kCachedRows> cache_;
};

}  // namespace orvens
