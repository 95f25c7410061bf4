/*
 * Keeps the paste box's records in step with a QTextDocument. Each block that holds frames carries
 * a Line as its user data. Lines sit in document order in chunks, whose entries give each line's
 * frame count and whose marks hold those frames' marks contiguously. Update rescans the changed
 * blocks on every contentsChange, inserting, rewriting or dropping entries. When Qt frees a block,
 * Forget only nulls the entry and marks its chunk dirty. Tidy, called before each query, compacts
 * dirty chunks, recounts them, merges small neighbours and totals frames_ and framesOf_. Queries
 * find record n by walking chunk frame counts, and they reread a block's text when the frame
 * itself is needed.
 */
#include "model/text_records.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include <QTextCursor>
#include <QTextDocument>

#include "decoding/line_scanner.h"

namespace orvens {

namespace {

// Chunk sizes in lines: a split keeps inserting cheap, a merge keeps the walk over chunks short.
constexpr std::size_t kLargestChunk = 2048;
// A chunk under 512 lines is merged with its next neighbour whenever the pair fits in
// kLargestChunk.
constexpr std::size_t kSmallChunk = 512;

std::u16string_view View(const QString& text)
{
    // The view points into `text`, so the QString must outlive every use of the view.
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

std::size_t LayoutIndex(FrameLayout layout)
{
    const auto i = static_cast<std::size_t>(layout);
    // framesOf_ holds 3 counts; any layout value of 3 or more is counted under index 0, together
    // with None.
    return i < 3 ? i : 0;
}

}  // namespace

// Blocks are joined with LF and no trailing separator, so the text has one line per block.
QString PasteBoxText(const QTextDocument& document)
{
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        text += block.text();
        if (block.next().isValid())
            text += QLatin1Char('\n');
    }
    return text;
}

// A block that holds frames. It marks itself dead in its chunk when Qt frees it with its
// block, unless the records were dropped first.
class TextRecords::Line : public QTextBlockUserData {
public:
    Line(TextRecords* owner, const QTextBlock& block) : owner_(owner), block_(block) {}
    ~Line() override
    {
        if (owner_)
            owner_->Forget(this);
    }

    TextRecords* owner_;
    QTextBlock block_;
    // chunk_ and index_ are kept current by Renumber, so Forget can reach its entry directly,
    // without a search.
    Chunk* chunk_ = nullptr;
    std::uint32_t index_ = 0;  // of its entry in the chunk
};

TextRecords::TextRecords(QTextDocument* document, QObject* parent)
    : RecordSource(parent), document_(document)
{
    // The whole document is read once; characterCount reaches past the final block separator.
    Update(0, document->characterCount());
    // The removed count is not needed: blocks Qt removed have already freed their lines through
    // Forget.
    connect(document, &QTextDocument::contentsChange, this,
            [this](int position, int /*removed*/, int added) { Update(position, added); });
}

TextRecords::~TextRecords()
{
    // The document may outlive this object; its blocks then free lines that count nowhere.
    for (const auto& chunk : chunks_) {
        for (const Entry& entry : chunk->entries) {
            // Lines left behind then skip Forget, since their chunks are destroyed with this
            // object.
            if (entry.line)
                entry.line->owner_ = nullptr;
        }
    }
}

// Blocks that were removed have already freed their lines; the blocks from `position` to
// `position + added` are new or changed. They are read a few thousand at a time: one copy of
// a stretch of text costs less than one per line.
void TextRecords::Update(int position, int added)
{
    constexpr int kStretch = 4096;
    // Tidy runs first so PlaceOf sees no dead entries and gets correct frame offsets.
    Tidy();
    QTextBlock block = document_->findBlock(position);
    if (!block.isValid())
        block = document_->lastBlock();
    // A position past the end finds no block, so the stretch then runs to the last block.
    QTextBlock last = document_->findBlock(position + added);
    if (!last.isValid())
        last = document_->lastBlock();
    // at is the place of the first line at or after the first changed block, and moves forward as
    // each block is rescanned.
    Place at = PlaceOf(block.position());
    QTextCursor cursor(document_);
    while (block.isValid()) {
        QTextBlock end = block;
        // A stretch holds at most 4096 blocks; 10000 changed blocks are read as 4096, 4096 and
        // 1808.
        for (int blocks = 1; end != last && blocks < kStretch; ++blocks)
            end = end.next();
        cursor.setPosition(block.position());
        // The minus one leaves out the last block's own separator.
        cursor.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
        // The blocks' texts, each but the last ended by the document's block separator.
        const QString text = cursor.selectedText();
        const std::u16string_view stretch = View(text);
        std::size_t start = 0;
        for (;; block = block.next()) {
            // With no separator left, stop is the stretch's end, which gives the last block its
            // text.
            const std::size_t stop = std::min(stretch.find(u'\u2029', start), stretch.size());
            Rescan(block, stretch.substr(start, stop - start), at);
            start = stop + 1;
            if (block == end)
                break;
        }
        if (end == last)
            break;
        block = end.next();
    }
    // Blocks whose last frame was removed freed their lines during the rescan; this pass drops
    // those lines before listeners are told.
    Tidy();
    emit RecordsChanged();
}

// The first line at or after `position` in the document (the chunks are tidy).
TextRecords::Place TextRecords::PlaceOf(int position) const
{
    if (chunks_.empty())
        return {};
    // partition_point needs the chunks in document order, and it compares each chunk's last line,
    // which must be live; this is why the chunks must be tidy.
    const auto chunk = std::partition_point(
        chunks_.begin(), chunks_.end(), [position](const std::unique_ptr<Chunk>& c) {
            return c->entries.back().line->block_.position() < position;
        });
    // A position past every line gives the end of the last chunk, so appended blocks go there.
    if (chunk == chunks_.end()) {
        const Chunk& lastChunk = *chunks_.back();
        return {chunks_.size() - 1, lastChunk.entries.size(), lastChunk.marks.size()};
    }
    const auto& entries = (*chunk)->entries;
    const auto entry = std::partition_point(
        entries.begin(), entries.end(),
        [position](const Entry& e) { return e.line->block_.position() < position; });
    Place at{std::size_t(chunk - chunks_.begin()), std::size_t(entry - entries.begin()), 0};
    // The mark offset is the sum of the frames of the entries before it.
    for (auto e = entries.begin(); e != entry; ++e)
        at.mark += e->frames;
    return at;
}

// Moves `at` past lines Qt has freed during this update, and returns the line there (nullptr
// at the end).
TextRecords::Line* TextRecords::SkipDead(Place& at) const
{
    while (at.chunk < chunks_.size()) {
        const Chunk& chunk = *chunks_[at.chunk];
        while (at.entry < chunk.entries.size() && !chunk.entries[at.entry].line) {
            at.mark += chunk.entries[at.entry].frames;
            ++at.entry;
        }
        if (at.entry < chunk.entries.size())
            return chunk.entries[at.entry].line;
        // At the end of the last chunk, at stays put so that Insert appends there.
        if (at.chunk + 1 == chunks_.size())
            return nullptr;
        at = {at.chunk + 1, 0, 0};
    }
    return nullptr;
}

void TextRecords::Rescan(const QTextBlock& block, std::u16string_view text, Place& at)
{
    scratch_.clear();
    ScanUtf16(text, [this](const FrameHit& hit) { scratch_.push_back(MarkOfFrame(hit)); });
    auto* line = static_cast<Line*>(block.userData());
    if (line) {
        // The block's line is the next live one in the chunks.
        if (SkipDead(at) != line) {
            const auto chunk = std::find_if(chunks_.begin(), chunks_.end(), [line](const auto& c) {
                return c.get() == line->chunk_;
            });
            at = {std::size_t(chunk - chunks_.begin()), line->index_, 0};
            for (std::size_t e = 0; e < at.entry; ++e)
                at.mark += line->chunk_->entries[e].frames;
        }
        Chunk& chunk = *chunks_[at.chunk];
        Entry& entry = chunk.entries[at.entry];
        if (scratch_.empty()) {
            // The entry stays in place with its old frame count until Tidy, so at still steps past
            // those marks just below.
            QTextBlock(block).setUserData(nullptr);  // frees the line, which marks itself dead
        } else {
            const auto first = chunk.marks.begin() + std::ptrdiff_t(at.mark);
            // An equal count overwrites the marks in place; a different count splices them and
            // updates the entry.
            if (scratch_.size() == entry.frames) {
                std::copy(scratch_.begin(), scratch_.end(), first);
            } else {
                chunk.marks.erase(first, first + std::ptrdiff_t(entry.frames));
                chunk.marks.insert(chunk.marks.begin() + std::ptrdiff_t(at.mark), scratch_.begin(),
                                   scratch_.end());
                entry.frames = std::uint32_t(scratch_.size());
            }
            Touch(&chunk);
        }
        at.mark += entry.frames;
        ++at.entry;
        return;
    }
    // A block with no line and no frames stores nothing.
    if (scratch_.empty())
        return;
    // The new line goes in at at, which keeps the chunks in document order.
    line = new Line(this, block);
    Insert(at, line);
    QTextBlock(block).setUserData(line);
}

void TextRecords::Insert(Place& at, Line* line)
{
    if (chunks_.empty())
        chunks_.push_back(std::make_unique<Chunk>());
    Chunk* chunk = chunks_[at.chunk].get();
    // A full chunk is split at the insertion point. With 2048 entries and at.entry 1000, it keeps
    // 1000 entries, a new chunk takes 1048, and the line joins the first chunk. At entry 2048, at
    // moves on to the start of the new chunk.
    if (chunk->entries.size() >= kLargestChunk) {
        // Lines inserted one after another go to the end of a chunk: split where they go in.
        auto fresh = std::make_unique<Chunk>();
        if (at.entry == 0) {
            chunks_.insert(chunks_.begin() + std::ptrdiff_t(at.chunk), std::move(fresh));
            at = {at.chunk, 0, 0};
        } else {
            fresh->entries.assign(chunk->entries.begin() + std::ptrdiff_t(at.entry),
                                  chunk->entries.end());
            fresh->marks.assign(chunk->marks.begin() + std::ptrdiff_t(at.mark), chunk->marks.end());
            chunk->entries.resize(at.entry);
            chunk->marks.resize(at.mark);
            // Entries moved into the new chunk need their chunk_ and index_ updated; entries left
            // behind keep theirs.
            Renumber(fresh.get(), 0);
            Touch(chunk);
            Touch(fresh.get());
            chunks_.insert(chunks_.begin() + std::ptrdiff_t(at.chunk) + 1, std::move(fresh));
            if (chunk->entries.size() >= kLargestChunk)
                at = {at.chunk + 1, 0, 0};
        }
        chunk = chunks_[at.chunk].get();
    }
    chunk->entries.insert(chunk->entries.begin() + std::ptrdiff_t(at.entry),
                          Entry{line, std::uint32_t(scratch_.size())});
    chunk->marks.insert(chunk->marks.begin() + std::ptrdiff_t(at.mark), scratch_.begin(),
                        scratch_.end());
    // Entries after the inserted one have shifted by one place.
    Renumber(chunk, at.entry);
    Touch(chunk);
    ++at.entry;
    at.mark += scratch_.size();
}

void TextRecords::Renumber(Chunk* chunk, std::size_t from) const
{
    for (std::size_t e = from; e < chunk->entries.size(); ++e) {
        if (Line* line = chunk->entries[e].line) {
            line->chunk_ = chunk;
            line->index_ = std::uint32_t(e);
        }
    }
}

void TextRecords::Touch(Chunk* chunk)
{
    // The dirty flag keeps each chunk at most once in dirty_.
    if (!chunk->dirty) {
        chunk->dirty = true;
        dirty_.push_back(chunk);
    }
}

void TextRecords::Forget(Line* line)
{
    // The dead entry's marks stay in the chunk until Tidy compacts it.
    line->chunk_->entries[line->index_].line = nullptr;
    Touch(line->chunk_);
}

// Drops the lines Qt freed, counts the frames of the chunks that changed, and keeps the chunks
// neither empty nor many.
void TextRecords::Tidy() const
{
    if (dirty_.empty())
        return;
    // Chunk contents or boundaries are about to change, so the cached clocks are dropped and
    // Received rebuilds them.
    clocks_.clear();
    for (Chunk* chunk : dirty_) {
        std::size_t keptEntries = 0, keptMarks = 0, mark = 0;
        // Compaction works in place. With entry frame counts 2, 3 (dead) and 1, marks 0 and 1
        // stay, marks 2 to 4 go, and mark 5 moves to position 2.
        for (const Entry& entry : chunk->entries) {
            if (entry.line) {
                std::copy_n(chunk->marks.begin() + std::ptrdiff_t(mark), entry.frames,
                            chunk->marks.begin() + std::ptrdiff_t(keptMarks));
                chunk->entries[keptEntries++] = entry;
                keptMarks += entry.frames;
            }
            mark += entry.frames;
        }
        chunk->entries.resize(keptEntries);
        chunk->marks.resize(keptMarks);
        Renumber(chunk, 0);
        chunk->frames = std::int64_t(keptMarks);
        std::fill(std::begin(chunk->framesOf), std::end(chunk->framesOf), 0);
        for (const FrameMark& m : chunk->marks)
            ++chunk->framesOf[LayoutIndex(m.Layout)];
        chunk->dirty = false;
    }
    dirty_.clear();

    // Empty chunks are removed before merging so that PlaceOf can rely on entries.back().
    std::erase_if(chunks_, [](const std::unique_ptr<Chunk>& c) { return c->entries.empty(); });
    for (std::size_t i = 0; i + 1 < chunks_.size();) {
        Chunk& a = *chunks_[i];
        Chunk& b = *chunks_[i + 1];
        if ((a.entries.size() < kSmallChunk || b.entries.size() < kSmallChunk) &&
            a.entries.size() + b.entries.size() <= kLargestChunk) {
            const std::size_t from = a.entries.size();
            a.entries.insert(a.entries.end(), b.entries.begin(), b.entries.end());
            a.marks.insert(a.marks.end(), b.marks.begin(), b.marks.end());
            a.frames += b.frames;
            for (std::size_t l = 0; l < 3; ++l)
                a.framesOf[l] += b.framesOf[l];
            Renumber(&a, from);
            // i does not advance, so the merged chunk can also merge with the chunk after it.
            chunks_.erase(chunks_.begin() + std::ptrdiff_t(i) + 1);
        } else {
            ++i;
        }
    }

    frames_ = 0;
    std::fill(std::begin(framesOf_), std::end(framesOf_), 0);
    for (const auto& chunk : chunks_) {
        frames_ += chunk->frames;
        for (std::size_t l = 0; l < 3; ++l)
            framesOf_[l] += chunk->framesOf[l];
    }
}

std::int32_t TextRecords::RecordCount() const
{
    Tidy();
    // The count is capped at the int32 maximum because the table counts rows in int.
    return std::int32_t(std::min<std::int64_t>(frames_, std::numeric_limits<std::int32_t>::max()));
}

std::int64_t TextRecords::CountOf(FrameLayout layout) const
{
    Tidy();
    return layout == FrameLayout::None ? 0 : framesOf_[LayoutIndex(layout)];
}

FrameLayout TextRecords::LayoutOf(std::int64_t n) const
{
    Tidy();
    if (n < 1 || n > frames_)
        return FrameLayout::None;
    // Finding record n walks the chunks by frame count, in time linear in the number of chunks.
    std::int64_t rest = n - 1;
    for (const auto& chunk : chunks_) {
        if (rest < chunk->frames)
            return chunk->marks[std::size_t(rest)].Layout;
        rest -= chunk->frames;
    }
    return FrameLayout::None;
}

std::optional<FrameRecord> TextRecords::Record(std::int64_t n) const
{
    Tidy();
    if (n < 1 || n > frames_)
        return std::nullopt;
    std::int64_t rest = n - 1;
    for (const auto& chunk : chunks_) {
        if (rest >= chunk->frames) {
            rest -= chunk->frames;
            continue;
        }
        for (const Entry& entry : chunk->entries) {
            if (rest < entry.frames)
                return RecordOfLine(View(entry.line->block_.text()), std::uint32_t(rest));
            rest -= entry.frames;
        }
    }
    return std::nullopt;
}

std::string TextRecords::Received(std::int64_t n) const
{
    const std::optional<FrameRecord> record = Record(n);
    if (!record || !record->Stamp)
        return {};
    const ReceptionStamp& stamp = *record->Stamp;
    // A dated stamp needs no earlier stamps.
    if (stamp.HasDate())
        return std::string(ReceivedOf(stamp, stamp.Day).View());
    // The clock before the record's chunk, then forward over the marks before it.
    auto take = [](ReceptionClock& clock, const FrameMark& mark) {
        if (mark.Second < 0)
            return;
        ReceptionStamp earlier;
        earlier.Second = mark.Second;
        if (mark.Day != FrameMark::kNoDay)
            earlier.Day = mark.Day;
        clock.Take(&earlier);
    };
    // clocks_ holds the clock state before each chunk, built from marks alone without rereading
    // text. Tidy clears it whenever any chunk changes, and it is rebuilt when its size differs
    // from the chunk count.
    if (clocks_.size() != chunks_.size()) {
        clocks_.clear();
        clocks_.reserve(chunks_.size());
        ReceptionClock clock;
        for (const auto& chunk : chunks_) {
            clocks_.push_back(clock);
            for (const FrameMark& mark : chunk->marks)
                take(clock, mark);
        }
    }
    std::int64_t rest = n - 1;
    std::size_t c = 0;
    for (; c < chunks_.size() && rest >= chunks_[c]->frames; ++c)
        rest -= chunks_[c]->frames;
    if (c == chunks_.size())
        return {};
    ReceptionClock clock = clocks_[c];
    // The chunk's clock is moved forward over the marks before record n in that chunk.
    for (std::int64_t i = 0; i < rest; ++i)
        take(clock, chunks_[c]->marks[std::size_t(i)]);
    return std::string(clock.Take(&stamp).Text.View());
}

void TextRecords::VisitMarkRuns(const std::function<void(std::span<const FrameMark>)>& visit) const
{
    Tidy();
    for (const auto& chunk : chunks_)
        visit(chunk->marks);
}

bool TextRecords::VisitFrame(std::int64_t n,
                             const std::function<void(const FrameHit&)>& visit) const
{
    Tidy();
    if (n < 1 || n > frames_)
        return false;
    std::int64_t rest = n - 1;
    for (const auto& chunk : chunks_) {
        if (rest >= chunk->frames) {
            rest -= chunk->frames;
            continue;
        }
        for (const Entry& entry : chunk->entries) {
            if (rest < entry.frames) {
                const QString text = entry.line->block_.text();
                std::int64_t index = 0;
                bool found = false;
                // The whole line is rescanned, and only its rest-th frame is visited.
                ScanUtf16(View(text), [&](const FrameHit& hit) {
                    if (index++ == rest) {
                        visit(hit);
                        found = true;
                    }
                });
                return found;
            }
            rest -= entry.frames;
        }
    }
    return false;
}

void TextRecords::VisitFrames(const std::function<void(const FrameHit&)>& visit) const
{
    Tidy();
    for (const auto& chunk : chunks_) {
        for (const Entry& entry : chunk->entries) {
            const QString text = entry.line->block_.text();
            ScanUtf16(View(text), visit);
        }
    }
}

std::int64_t TextRecords::NumberOf(FrameLayout layout, std::int64_t k) const
{
    Tidy();
    if (layout == FrameLayout::None || k < 1)
        return 0;
    const std::size_t l = LayoutIndex(layout);
    std::int64_t before = 0;
    for (const auto& chunk : chunks_) {
        // Chunks are skipped by their per-layout counts until the chunk holding the k-th record of
        // the layout.
        if (k > chunk->framesOf[l]) {
            k -= chunk->framesOf[l];
            before += chunk->frames;
            continue;
        }
        for (std::size_t m = 0; m < chunk->marks.size(); ++m) {
            if (chunk->marks[m].Layout == layout && --k == 0)
                return before + std::int64_t(m) + 1;
        }
    }
    return 0;
}

std::vector<TextRecords::Column> TextRecords::SlotColumns(int slot, FrameLayout layout,
                                                          std::int64_t columns) const
{
    Tidy();
    const std::int64_t count = CountOf(layout);
    if (count == 0 || columns < 1 || slot < 0 || slot >= kSlotCount)
        return {};
    const SlotValues values(layout, slot);
    // There are never more columns than records. With count 10 and 4 columns, the ends are 2, 5, 7
    // and 10, so the columns hold 2, 3, 2 and 3 records.
    columns = std::min(columns, count);
    std::vector<Column> result(static_cast<std::size_t>(columns));

    // Column c holds the layout's records c * count / columns up to the next column's first.
    std::int64_t k = 0;  // records of the layout so far
    std::int64_t column = -1;
    std::int64_t columnEnd = 0;
    Column* current = nullptr;
    for (const auto& chunk : chunks_) {
        if (chunk->framesOf[LayoutIndex(layout)] == 0)
            continue;
        for (const FrameMark& mark : chunk->marks) {
            if (mark.Layout != layout)
                continue;
            const double v = values[mark.Keys[std::size_t(slot)]];
            // A column's first record starts both its min and max. MinAt and MaxAt are 1-based
            // indexes among the layout's records.
            if (k == columnEnd) {
                ++column;
                columnEnd = (column + 1) * count / columns;
                current = &result[std::size_t(column)];
                *current = {v, v, k + 1, k + 1};
            } else if (v < current->Min) {
                current->Min = v;
                current->MinAt = k + 1;
            } else if (v > current->Max) {
                current->Max = v;
                current->MaxAt = k + 1;
            }
            ++k;
        }
    }
    return result;
}

}  // namespace orvens
