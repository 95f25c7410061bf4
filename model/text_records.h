#pragma once
// The records of the paste box: the frames of its current text, each once, in text order,
// numbered from 1. Kept up to date with each change of the document, so that a keystroke costs
// what it changed rather than the size of the box.
//
// A line is a block of the document: the block separators are the only line breaks the editor
// adds, and a block's text holds the pasted characters as they were (a no-break space or a
// line separator inside a line stays one character of it). Only lines that hold frames are
// known here, as user data of their block, which Qt frees with the block. They are kept in
// document order in chunks of a few thousand, each chunk with its frames' counts, so that record
// n is found by walking the chunks rather than the lines. Of each frame only its layout, the
// readings of its slots' fields and its stamp's day and second are kept, what charts need; a
// record's values and texts are decoded from its line when asked for.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QTextBlock>

#include "decoding/frame_record.h"
#include "decoding/reception_time.h"
#include "model/record_source.h"

class QTextDocument;

namespace orvens {

// The whole text of the box as its lines hold it, joined by LF: the text that the pass reads.
QString PasteBoxText(const QTextDocument& document);

class TextRecords : public RecordSource {
    Q_OBJECT
public:
    explicit TextRecords(QTextDocument* document, QObject* parent = nullptr);
    ~TextRecords() override;

    TextRecords(const TextRecords&) = delete;
    TextRecords& operator=(const TextRecords&) = delete;

    // N, the number of frames in the text; past 2^31 - 1 frames it stays there.
    std::int32_t RecordCount() const;
    // The records of one layout.
    std::int64_t CountOf(FrameLayout layout) const override;

    // Record n (1..N) as its frame decodes; nothing for any other n.
    std::optional<FrameRecord> Record(std::int64_t n) const;
    // When record n was received (ISO 8601, as orvens-decode writes it): its stamp, dated by
    // the records before it when it has no date; empty without a stamp or record.
    std::string Received(std::int64_t n) const override;
    // The layout of record n; None for a number that names no record.
    FrameLayout LayoutOf(std::int64_t n) const override;
    // The record number of the k-th (from 1) record of `layout`; 0 when there is none.
    std::int64_t NumberOf(FrameLayout layout, std::int64_t k) const;

    // The values of `slot` over the records of `layout`, in order, summed up in at most
    // `columns` columns of consecutive records: each column's least and greatest value and
    // where among the layout's records (from 1) they are. With as many columns as records,
    // each column is one record.
    struct Column {
        double Min = 0, Max = 0;
        std::int64_t MinAt = 0, MaxAt = 0;
    };
    std::vector<Column> SlotColumns(int slot, FrameLayout layout, std::int64_t columns) const;

    // Every record's mark, in record order.
    template <class Visit>
    void VisitMarks(Visit&& visit) const
    {
        Tidy();
        for (const auto& chunk : chunks_) {
            for (const FrameMark& mark : chunk->marks)
                visit(mark);
        }
    }
    // Record n's frame as the scanner finds it in its line, for what writes it as the command
    // line does; false, and no call, for a number that names no record.
    bool VisitFrame(std::int64_t n, const std::function<void(const FrameHit&)>& visit) const;
    // Every record's frame as the scanner finds it in its line, in record order: for what
    // needs the whole record of each (the received texts of all of them). Reads every line.
    void VisitFrames(const std::function<void(const FrameHit&)>& visit) const override;
    void VisitMarkRuns(const std::function<void(std::span<const FrameMark>)>& visit) const override;

    // RecordsChanged comes after every change of the document, once what its lines decode to
    // is up to date.

private:
    class Line;
    struct Entry {
        Line* line;  // nullptr once Qt has freed it, until the chunk is tidied
        std::uint32_t frames;
    };
    struct Chunk {
        std::vector<Entry> entries;
        std::vector<FrameMark> marks;   // of the entries' frames, in order
        std::int64_t frames = 0;        // of the live entries, counted when tidied
        std::int64_t framesOf[3] = {};  // by layout
        bool dirty = false;
    };
    // Where the next line in document order goes: a chunk, an entry and a frame in it.
    struct Place {
        std::size_t chunk = 0;
        std::size_t entry = 0;
        std::size_t mark = 0;
    };

    void Update(int position, int added);
    void Rescan(const QTextBlock& block, std::u16string_view text, Place& at);
    Place PlaceOf(int position) const;
    Line* SkipDead(Place& at) const;
    void Insert(Place& at, Line* line);
    void Touch(Chunk* chunk);
    void Forget(Line* line);
    void Tidy() const;
    void Renumber(Chunk* chunk, std::size_t from) const;

    QTextDocument* document_;
    mutable std::vector<std::unique_ptr<Chunk>> chunks_;  // in document order
    mutable std::vector<Chunk*> dirty_;
    mutable std::int64_t frames_ = 0;
    mutable std::int64_t framesOf_[3] = {};
    // The reception clock before each chunk's first frame, worked out when a received time is
    // first asked after a change: a table reads the rows of a page without replaying the log.
    mutable std::vector<ReceptionClock> clocks_;
    std::vector<FrameMark> scratch_;  // the marks of the line being rescanned
};

}  // namespace orvens
