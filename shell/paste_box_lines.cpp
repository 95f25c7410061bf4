#include "shell/paste_box_lines.h"

#include <algorithm>
#include <string_view>

#include <QTextCursor>
#include <QTextDocument>

namespace orvens {

namespace {

std::u16string_view View(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

}  // namespace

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

// The summary of a block that holds frames. It takes itself out of the sums when Qt frees it
// with its block, unless the lines were dropped first.
class PasteBoxLines::Line : public QTextBlockUserData {
public:
    Line(PasteBoxLines* owner, const QTextBlock& block, LineSummary summary,
         std::uint64_t update, std::uint32_t sequence)
        : owner_(owner), block_(block), summary_(summary), update_(update), sequence_(sequence)
    {
    }
    ~Line() override
    {
        if (owner_)
            owner_->Forget(this);
    }

    PasteBoxLines* owner_;
    QTextBlock block_;
    LineSummary summary_;
    // Lines made by one update are numbered in document order, which they keep.
    std::uint64_t update_;
    std::uint32_t sequence_;
    Lines::iterator where_;
};

// Blocks never change their order, so the order of their present positions stays the order
// of the set however the text around them changes. Finding a position walks the document's
// tree, so lines made together (a pasted or opened text) compare by their numbers instead.
bool PasteBoxLines::InDocumentOrder::operator()(const Line* a, const Line* b) const
{
    if (a->update_ == b->update_)
        return a->sequence_ < b->sequence_;
    return a->block_.position() < b->block_.position();
}
bool PasteBoxLines::InDocumentOrder::operator()(const Line* a, int position) const
{
    return a->block_.position() < position;
}
bool PasteBoxLines::InDocumentOrder::operator()(int position, const Line* b) const
{
    return position < b->block_.position();
}

PasteBoxLines::PasteBoxLines(QTextDocument* document) : document_(document)
{
    Update(0, document->characterCount());
    connect(document, &QTextDocument::contentsChange, this,
            [this](int position, int /*removed*/, int added) { Update(position, added); });
}

PasteBoxLines::~PasteBoxLines()
{
    // The document may outlive this object; its blocks then free summaries that no longer
    // count anywhere.
    for (Line* line : lines_)
        line->owner_ = nullptr;
}

// Blocks that were removed have already freed their summaries; the blocks from `position` to
// `position + added` are new or changed. They are read a few thousand at a time: one copy of
// a stretch of text costs less than one per line.
void PasteBoxLines::Update(int position, int added)
{
    constexpr int kStretch = 4096;
    QTextBlock block = document_->findBlock(position);
    if (!block.isValid())
        block = document_->lastBlock();
    QTextBlock last = document_->findBlock(position + added);
    if (!last.isValid())
        last = document_->lastBlock();
    auto next = lines_.lower_bound(block.position());
    ++updates_;
    sequence_ = 0;
    QTextCursor cursor(document_);
    while (block.isValid()) {
        QTextBlock end = block;
        for (int blocks = 1; end != last && blocks < kStretch; ++blocks)
            end = end.next();
        cursor.setPosition(block.position());
        cursor.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
        // The blocks' texts, each but the last ended by the document's block separator.
        const QString text = cursor.selectedText();
        const std::u16string_view stretch = View(text);
        std::size_t start = 0;
        for (;; block = block.next()) {
            const std::size_t stop = std::min(stretch.find(u'\u2029', start), stretch.size());
            Rescan(block, stretch.substr(start, stop - start), next);
            start = stop + 1;
            if (block == end)
                break;
        }
        if (end == last)
            break;
        block = end.next();
    }
}

// `next` is the first line in the set after the blocks already rescanned.
void PasteBoxLines::Rescan(const QTextBlock& block, std::u16string_view text, Lines::iterator& next)
{
    const LineSummary summary = SummarizeLine(text);
    auto* line = static_cast<Line*>(block.userData());
    if (line) {
        next = std::next(line->where_);
        if (summary.Frames == 0) {
            QTextBlock(block).setUserData(nullptr);  // frees the line, which forgets itself
            return;
        }
        frames_ += std::int64_t(summary.Frames) - std::int64_t(line->summary_.Frames);
        line->summary_ = summary;
        return;
    }
    if (summary.Frames == 0)
        return;
    line = new Line(this, block, summary, updates_, sequence_++);
    line->where_ = lines_.emplace_hint(next, line);
    next = std::next(line->where_);
    frames_ += summary.Frames;
    QTextBlock(block).setUserData(line);
}

void PasteBoxLines::Forget(Line* line)
{
    frames_ -= line->summary_.Frames;
    lines_.erase(line->where_);
}

TextSummary PasteBoxLines::Summary() const
{
    if (lines_.empty())
        return {};
    return {frames_, (*lines_.rbegin())->summary_.LastLayout};
}

void PasteBoxLines::Decode(DecodingState& state) const
{
    DecodeSummarizedText(state, Summary(), [this](auto&& take) {
        for (const Line* line : lines_) {
            const QString text = line->block_.text();
            if (!take(View(text)))
                return;
        }
    });
}

}  // namespace orvens
