#pragma once
// Hands the records a decoder writes to an archive, in batches: each batch is one transaction.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_store.h"

namespace orvens::archive {

class ArchiveFeed {
public:
    static constexpr std::size_t kBatch = 32768;

    ArchiveFeed(ArchiveStore& store, std::string station);

    // Where the records that follow come from: a file's name, or a device's.
    void SetSource(std::string source) { source_ = std::move(source); }

    // A record as the decoder writes it, with `received` its received text; `doubts` for a
    // frame decoded from sound. A record without a date is counted, not stored. Throws
    // ArchiveError when a full batch cannot be stored.
    void Take(const FrameHit& hit, std::string_view received, const Doubts* doubts = nullptr);
    // Stores what waits; throws ArchiveError.
    void Flush();

    std::uint64_t Stored() const { return stored_; }
    std::uint64_t Undated() const { return undated_; }

private:
    ArchiveStore& store_;
    std::string station_;
    std::string source_;
    std::vector<Reception> batch_;
    std::uint64_t stored_ = 0;
    std::uint64_t undated_ = 0;
};

}  // namespace orvens::archive
