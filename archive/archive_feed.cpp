#include "archive/archive_feed.h"

namespace orvens::archive {

ArchiveFeed::ArchiveFeed(ArchiveStore& store, std::string station)
    : store_(store), station_(std::move(station))
{
    batch_.Receptions.reserve(kBatch);
    storing_.Receptions.reserve(kBatch);
}

void ArchiveFeed::Take(const FrameHit& hit, std::string_view received, const Doubts* doubts)
{
    std::vector<Reception>& receptions = batch_.Receptions;
    if (batch_.Used == receptions.size())
        receptions.emplace_back();
    if (!FillReception(receptions[batch_.Used], hit, received, station_, source_, doubts)) {
        ++undated_;
        return;
    }
    if (++batch_.Used >= kBatch)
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
            store_.Add(std::span(storing_.Receptions.data(), storing_.Used));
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
    if (storing_.Used == 0)
        return;
    std::exception_ptr error;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        std::swap(error, error_);
    }
    const std::size_t count = storing_.Used;
    storing_.Used = 0;
    if (error)
        std::rethrow_exception(error);
    stored_ += count;
}

void ArchiveFeed::Send()
{
    Wait();
    if (batch_.Used == 0)
        return;
    std::swap(storing_, batch_);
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
