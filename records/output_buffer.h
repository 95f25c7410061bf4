#pragma once
// A large output buffer that formatters write into through a raw cursor, handing full
// stretches to a sink (stdout, or a string in tests) so that output costs one write per
// megabyte rather than one per field. Once the sink fails, nothing more reaches it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace orvens::records {

class OutputBuffer {
public:
    // False when the bytes could not be written.
    using Sink = std::function<bool(std::string_view)>;

    explicit OutputBuffer(Sink sink, std::size_t capacity = std::size_t{1} << 20);
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Where the next byte goes. Writers keep a cursor, ask Room() before each piece of bounded
    // size and Commit() when done.
    char* Cursor() const { return pos_; }

    // A cursor with at least `n` free bytes after it; what lies before `cursor` may be flushed.
    char* Room(char* cursor, std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - cursor) >= n)
            return cursor;
        return Drain(cursor, n);
    }
    void Commit(char* cursor) { pos_ = cursor; }

    void Append(std::string_view text);
    void Flush();
    // Hands `text` to the sink as it is, after what the buffer holds: for large texts that are
    // ready, so that they are not copied once more.
    void Pass(std::string_view text);

    // A write has failed: what comes after is dropped, and a reader may stop.
    bool Failed() const { return failed_; }

    // Bytes written so far, flushed or not.
    std::size_t Size() const { return flushed_ + static_cast<std::size_t>(pos_ - data_.get()); }

private:
    char* Drain(char* cursor, std::size_t n);

    Sink sink_;
    std::unique_ptr<char[]> data_;
    std::size_t capacity_;
    char* pos_;
    char* end_;
    std::size_t flushed_ = 0;
    bool failed_ = false;
};

}  // namespace orvens::records
