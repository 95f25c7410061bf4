// The records model under any edits: after each change of the document, its records are the
// records of one pass over the whole text (DecodeBeaconText), each once, in text order, with
// the layout counts, the per-layout numbering and the slot columns that charts read.
//
// The input is a text, then, after a NUL, edits: each takes a position, a length to remove and
// a few characters to insert, drawn from the bytes that follow.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include "decoding/frame_record.h"
#include "model/text_records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvens;
using fuzz::Check;

void CheckAgainstOnePass(const QTextDocument& document, const TextRecords& records)
{
    const QString text = PasteBoxText(document);
    const std::vector<FrameRecord> reference = DecodeBeaconText(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    Check(std::size_t(records.RecordCount()) == reference.size(), "one record per frame");
    std::int64_t ofLayout[3] = {};
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const std::int64_t n = std::int64_t(i) + 1;
        const std::optional<FrameRecord> record = records.Record(n);
        Check(record && *record == reference[i], "record n is the n-th frame of the text");
        Check(records.LayoutOf(n) == reference[i].Layout, "record n has its frame's layout");
        const auto layout = std::size_t(reference[i].Layout);
        if (layout < 3)
            Check(records.NumberOf(reference[i].Layout, ++ofLayout[layout]) == n,
                  "the k-th record of a layout is numbered as in the text");
    }
    Check(!records.Record(0) && !records.Record(std::int64_t(reference.size()) + 1),
          "no record outside 1..N");
    for (const FrameLayout layout : {FrameLayout::A, FrameLayout::B}) {
        Check(records.CountOf(layout) == ofLayout[std::size_t(layout)], "counts by layout");
        // Slot 0, one column per record: each column holds its record's value.
        const auto columns = records.SlotColumns(0, layout, records.CountOf(layout));
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const auto record = records.Record(records.NumberOf(layout, std::int64_t(k) + 1));
            Check(
                record && columns[k].Min == record->Value[0] && columns[k].Max == record->Value[0],
                "a record's column holds its value");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A text document needs the GUI's fonts, never a screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view text = input.substr(0, split);
    std::string_view edits = split == input.npos ? std::string_view() : input.substr(split + 1);

    QTextDocument document;
    // A document tells its changes once it has a layout, as every editor's has.
    document.documentLayout();
    TextRecords records(&document);
    document.setPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    CheckAgainstOnePass(document, records);

    while (edits.size() >= 3) {
        const int length = document.characterCount() - 1;
        const int position = int(std::int64_t(std::uint8_t(edits[0])) * (length + 1) / 256);
        const int removed = std::min(int(std::uint8_t(edits[1]) % 8), length - position);
        const std::size_t inserted =
            std::min<std::size_t>(std::uint8_t(edits[2]) % 24, edits.size() - 3);
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromUtf8(edits.data() + 3, qsizetype(inserted)));
        edits.remove_prefix(3 + inserted);
        CheckAgainstOnePass(document, records);
    }
    return 0;
}
