/*
 * Gathers formatted bytes in one heap buffer of at least 64 bytes and hands them to the sink when
 * writers run out of room, on Flush, or ahead of a passed text. Drain is the slow path behind
 * Room, and it replaces the buffer only for a request larger than the capacity.
 */
#include "records/output_buffer.h"

#include <algorithm>
#include <cstring>

namespace orvens::records {

OutputBuffer::OutputBuffer(Sink sink, std::size_t capacity)
    : sink_(std::move(sink)),
      data_(new char[std::max<std::size_t>(capacity, 64)]),
      capacity_(std::max<std::size_t>(capacity, 64)),
      pos_(data_.get()),
      end_(data_.get() + capacity_)
{
}

char* OutputBuffer::Drain(char* cursor, std::size_t n)
{
    pos_ = cursor;
    Flush();
    // The old contents were just flushed, so the buffer can be swapped for one of exactly `n`
    // bytes without losing anything.
    if (n > capacity_) {
        capacity_ = n;
        data_.reset(new char[capacity_]);
        pos_ = data_.get();
        end_ = pos_ + capacity_;
    }
    return pos_;
}

void OutputBuffer::Append(std::string_view text)
{
    // Capping the request at the capacity keeps a long text from growing the buffer; it is copied
    // in buffer-sized parts instead.
    char* cursor = Room(pos_, std::min(text.size(), capacity_));
    while (text.size() > static_cast<std::size_t>(end_ - cursor)) {
        const auto part = static_cast<std::size_t>(end_ - cursor);
        std::memcpy(cursor, text.data(), part);
        text.remove_prefix(part);
        cursor = Drain(end_, 1);
    }
    std::memcpy(cursor, text.data(), text.size());
    pos_ = cursor + text.size();
}

void OutputBuffer::Flush()
{
    const auto size = static_cast<std::size_t>(pos_ - data_.get());
    if (size != 0 && !failed_)
        failed_ = !sink_(std::string_view(data_.get(), size));
    // Counted even after a failure, so Size keeps matching what the writers produced.
    flushed_ += size;
    pos_ = data_.get();
}

void OutputBuffer::Pass(std::string_view text)
{
    Flush();
    if (text.empty())
        return;
    if (!failed_)
        failed_ = !sink_(text);
    flushed_ += text.size();
}

}  // namespace orvens::records
