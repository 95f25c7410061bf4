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
        Flush();
}

void ArchiveFeed::Flush()
{
    if (batch_.empty())
        return;
    store_.Add(batch_);
    stored_ += batch_.size();
    batch_.clear();
}

}  // namespace orvens::archive
