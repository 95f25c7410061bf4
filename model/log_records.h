#pragma once
// The records of a log read straight from its text, without an editor: per frame only its
// mark is kept, and the text is read again when the frames themselves are wanted. Lines end
// where the paste box ends them, so that a log gives the same records here as there.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "model/record_source.h"

namespace orvens {

// The log's text a piece at a time; false once there is no more.
using TextPieces = std::function<bool(QString& piece)>;

class LogRecords : public RecordSource {
    Q_OBJECT
public:
    // `open` starts a read of the log from its beginning: once now, and again for each visit
    // of the frames.
    explicit LogRecords(std::function<TextPieces()> open, QObject* parent = nullptr);

    std::int64_t Count() const { return count_; }
    std::int64_t CountOf(FrameLayout layout) const override;
    FrameLayout LayoutOf(std::int64_t n) const override;
    std::string Received(std::int64_t n) const override;
    void VisitMarkRuns(const std::function<void(std::span<const FrameMark>)>& visit) const override;
    void VisitFrames(const std::function<void(const FrameHit&)>& visit) const override;

private:
    std::function<TextPieces()> open_;
    // In runs of a fixed size: a log of millions of frames grows without copying them.
    std::vector<std::vector<FrameMark>> runs_;
    std::int64_t count_ = 0;
    std::int64_t countOf_[8] = {};  // by layout
};

// Calls `line` with each line of the pieces as the editor's blocks hold them: a line ends at
// LF, CR LF, CR or a paragraph separator.
void ForEachLine(const TextPieces& pieces, const std::function<void(std::u16string_view)>& line);

}  // namespace orvens
