#pragma once
// What every line of the paste box decodes to, kept up to date with each change of its
// document, so that the pass after a keystroke costs what the keystroke changed rather than
// the size of the box.
//
// A line is a block of the document: the block separators are the only line breaks the editor
// adds, and a block's text holds the pasted characters as they were (a no-break space or a
// line separator inside a line stays one character of it). Only lines that hold frames carry
// a summary, as user data of their block, which Qt frees with the block; they are also kept in
// document order, so that the first and the last of them are found without walking the box.

#include <cstdint>
#include <set>
#include <string_view>

#include <QObject>
#include <QTextBlock>

#include "decoding/summarized_pass.h"

class QTextDocument;

namespace orvens {

// The whole text of the box as its lines hold it, joined by LF: the text that the pass reads.
QString PasteBoxText(const QTextDocument& document);

class PasteBoxLines : public QObject {
public:
    explicit PasteBoxLines(QTextDocument* document);
    ~PasteBoxLines() override;

    PasteBoxLines(const PasteBoxLines&) = delete;
    PasteBoxLines& operator=(const PasteBoxLines&) = delete;

    // The pass over the whole text of the box: the state DecodeBeaconText would leave.
    void Decode(DecodingState& state) const;

    // The frames of the whole text, as the last change left it.
    TextSummary Summary() const;

private:
    class Line;
    struct InDocumentOrder {
        using is_transparent = void;
        bool operator()(const Line* a, const Line* b) const;
        bool operator()(const Line* a, int position) const;
        bool operator()(int position, const Line* b) const;
    };
    using Lines = std::set<Line*, InDocumentOrder>;

    void Update(int position, int added);
    void Rescan(const QTextBlock& block, std::u16string_view text, Lines::iterator& next);
    void Forget(Line* line);

    QTextDocument* document_;
    Lines lines_;               // the lines that hold frames, in document order
    std::int64_t frames_ = 0;   // the sum of their frames
    std::uint64_t updates_ = 0;
    std::uint32_t sequence_ = 0;  // of the next line this update makes
};

}  // namespace orvens
