/*
 * Builds a LogRecords from a single pass over a log's text. ForEachLine splits the pieces into
 * lines the way a text document ends its blocks, and each line is scanned for frames. Only each
 * frame's mark is stored, in fixed-size runs, along with per-layout counts. A lookup by record
 * number indexes the runs directly. Anything that needs the frames themselves (Received,
 * VisitFrames) calls open_ again and rescans the whole text from its beginning.
 */
#include "model/log_records.h"

#include <algorithm>
#include <iterator>

#include "decoding/line_scanner.h"
#include "decoding/reception_time.h"

namespace orvens {

namespace {

// Each run holds 32768 marks and reserves that capacity once, so a run never reallocates. Mark n
// lives at runs_[(n-1)/kRun][(n-1)%kRun].
constexpr std::size_t kRun = 1 << 15;

// What ends a block of a text document (QTextCursor::insertText).
bool EndsLine(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2029' || c == u'\ufdd0' || c == u'\ufdd1';
}

}  // namespace

void ForEachLine(const TextPieces& pieces, const std::function<void(std::u16string_view)>& line)
{
    std::u16string carried;  // the start of a line that a later piece ends
    bool afterCr = false;    // a CR ended the last piece: an LF that follows belongs to it
    QString piece;
    while (pieces(piece)) {
        // A view over the piece's UTF-16 without a copy; it stays valid only until the next call
        // of pieces() refills `piece`.
        const std::u16string_view text(reinterpret_cast<const char16_t*>(piece.utf16()),
                                       std::size_t(piece.size()));
        std::size_t i = 0;
        // A CR that ended the previous piece and an LF that starts this one make a single CR LF
        // ending, so the LF is skipped instead of ending an empty line.
        if (afterCr && !text.empty()) {
            afterCr = false;
            if (text[0] == u'\n')
                i = 1;
        }
        std::size_t start = i;
        for (; i < text.size(); ++i) {
            if (!EndsLine(text[i]))
                continue;
            // A line that lies wholly inside this piece is passed as a view; a line begun in an
            // earlier piece is joined into carried first.
            if (carried.empty()) {
                line(text.substr(start, i - start));
            } else {
                carried.append(text.substr(start, i - start));
                line(carried);
                carried.clear();
            }
            // CR LF counts as one ending, so "a\r\nb" gives the lines "a" and "b" with no empty
            // line between them.
            if (text[i] == u'\r') {
                if (i + 1 == text.size())
                    afterCr = true;
                else if (text[i + 1] == u'\n')
                    ++i;
            }
            start = i + 1;
        }
        // Whatever follows the piece's last line end waits in carried for the next piece.
        carried.append(text.substr(std::min(start, text.size())));
    }
    // The final line is always passed, even when empty: text that ends in a line end yields a
    // trailing empty line, and empty text yields one empty line.
    line(carried);
}

LogRecords::LogRecords(std::function<TextPieces()> open, QObject* parent)
    : RecordSource(parent), open_(std::move(open))
{
    ForEachLine(open_(), [this](std::u16string_view text) {
        ScanUtf16(text, [this](const FrameHit& hit) {
            if (runs_.empty() || runs_.back().size() == kRun) {
                runs_.emplace_back();
                runs_.back().reserve(kRun);
            }
            const FrameMark& mark = runs_.back().emplace_back(MarkOfFrame(hit));
            ++count_;
            const auto layout = static_cast<std::size_t>(mark.Layout);
            // A layout whose value is past countOf_'s 8 entries still counts in count_, but in no
            // per-layout count.
            if (layout < std::size(countOf_))
                ++countOf_[layout];
        });
    });
    // The last run was reserved at full size, so any unused room is given back.
    if (!runs_.empty())
        runs_.back().shrink_to_fit();
}

std::int64_t LogRecords::CountOf(FrameLayout layout) const
{
    const auto i = static_cast<std::size_t>(layout);
    return layout != FrameLayout::None && i < std::size(countOf_) ? countOf_[i] : 0;
}

FrameLayout LogRecords::LayoutOf(std::int64_t n) const
{
    if (n < 1 || n > count_)
        return FrameLayout::None;
    // For example, n = 32769 gives run 1, entry 0.
    return runs_[std::size_t(n - 1) / kRun][std::size_t(n - 1) % kRun].Layout;
}

std::string LogRecords::Received(std::int64_t n) const
{
    std::string received;
    if (n < 1 || n > Count())
        return received;
    // A time-only stamp's day depends on the stamps before it. Every frame therefore goes through
    // the clock in order, which makes each call reread the whole log.
    ReceptionClock clock;
    std::int64_t number = 0;
    VisitFrames([&](const FrameHit& hit) {
        const ReceptionClock::Reading reading = clock.Take(hit.Stamp);
        if (++number == n && hit.Stamp)
            received = std::string(reading.Text.View());
    });
    return received;
}

void LogRecords::VisitMarkRuns(const std::function<void(std::span<const FrameMark>)>& visit) const
{
    for (const std::vector<FrameMark>& run : runs_)
        visit(run);
}

void LogRecords::VisitFrames(const std::function<void(const FrameHit&)>& visit) const
{
    ForEachLine(open_(), [&visit](std::u16string_view text) { ScanUtf16(text, visit); });
}

}  // namespace orvens
