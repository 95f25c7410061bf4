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
    if (pending_.valid())
        pending_.wait();
}

void ArchiveFeed::Wait()
{
    if (!pending_.valid())
        return;
    const std::size_t count = storing_.size();
    try {
        pending_.get();  // throws what the store threw
    } catch (...) {
        storing_.clear();
        throw;
    }
    stored_ += count;
    storing_.clear();
}

void ArchiveFeed::Send()
{
    Wait();
    if (batch_.empty())
        return;
    std::swap(storing_, batch_);
    batch_.reserve(kBatch);
    pending_ = std::async(std::launch::async, [this] { store_.Add(storing_); });
}

void ArchiveFeed::Flush()
{
    Send();
    Wait();
}

}  // namespace orvens::archive
