#include "archive/archive_feed.h"

namespace orvens::archive {

ArchiveFeed::ArchiveFeed(ArchiveStore& store, std::string station)
    : store_(store), station_(std::move(station))
{
    batch_.reserve(kBatch);
}

void ArchiveFeed::Take(const FrameHit& hit, std::string_view received, const Doubts* doubts)
{
    auto reception = ReceptionOf(hit, received, station_, source_, doubts);
    if (!reception) {
        ++undated_;
        return;
    }
    batch_.push_back(std::move(*reception));
    if (batch_.size() >= kBatch)
        Send();
}

ArchiveFeed::~ArchiveFeed()
{
    if (!worker_.joinable())
        return;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void ArchiveFeed::Work()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return busy_ || stop_; });
            if (!busy_)
                return;
        }
        std::exception_ptr error;
        try {
            store_.Add(storing_);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            error_ = error;
            busy_ = false;
        }
        changed_.notify_all();
    }
}

void ArchiveFeed::Wait()
{
    if (storing_.empty())
        return;
    std::exception_ptr error;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        std::swap(error, error_);
    }
    const std::size_t count = storing_.size();
    storing_.clear();
    if (error)
        std::rethrow_exception(error);
    stored_ += count;
}

void ArchiveFeed::Send()
{
    Wait();
    if (batch_.empty())
        return;
    std::swap(storing_, batch_);
    batch_.reserve(kBatch);
    if (!worker_.joinable())
        worker_ = std::thread([this] { Work(); });
    {
        std::lock_guard lock(mutex_);
        busy_ = true;
    }
    changed_.notify_all();
}

void ArchiveFeed::Flush()
{
    Send();
    Wait();
}

}  // namespace orvens::archive
