#pragma once
// View → Records: every record as a table over the records model. Choosing a row shows its
// record in the main window, and the main window's record is the one selected here. Sorting
// by a column shows progress when it takes a while; Ctrl+C copies the selected rows as the
// command-line decoder's CSV lines.

#include <cstdint>
#include <memory>

#include <QProgressDialog>
#include <QTableView>

#include "model/records_table.h"

namespace orvens {

class RecordsWindow : public QTableView {
    Q_OBJECT
public:
    explicit RecordsWindow(const TextRecords& records, QWidget* parent = nullptr);

    RecordsTable& Table() { return *table_; }

    // Selects the row of record n and scrolls to it, without announcing it back.
    void SelectRecord(std::int64_t n);
    // Copies the selected rows, as CSV lines, to the clipboard.
    void CopyRows();

signals:
    // The user chose record n.
    void RecordChosen(std::int64_t n);
    // The user asked to edit the limits of `slot` of `layout`.
    void LimitsAsked(FrameLayout layout, int slot);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    RecordsTable* table_;
    QProgressDialog* progress_ = nullptr;
    bool selecting_ = false;
};

}  // namespace orvens
