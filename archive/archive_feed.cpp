#include "archive/archive_feed.h"

#include <optional>
#include <utility>

#include "decoding/reception_time.h"

namespace orvens::archive {

ArchiveFeed::ArchiveFeed(ArchiveStore& store, std::string station)
    : store_(&store), station_(std::move(station))
{
    batch_.Receptions.reserve(kBatch);
    storing_.Receptions.reserve(kBatch);
}

ArchiveFeed::ArchiveFeed(Opener open, std::string station) : station_(std::move(station))
{
    batch_.Receptions.reserve(kBatch);
    storing_.Receptions.reserve(kBatch);
    opening_ = true;
    busy_ = true;
    worker_ = std::thread([this, open = std::move(open)] {
        std::exception_ptr error;
        try {
            owned_ = open();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            if (owned_)
                store_ = owned_.get();
            error_ = error;
            busy_ = false;
        }
        changed_.notify_all();
        if (store_)
            Work();
    });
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

void ArchiveFeed::Put(Reception& r)
{
    std::vector<Reception>& receptions = batch_.Receptions;
    if (batch_.Used == receptions.size())
        receptions.emplace_back();
    swap(receptions[batch_.Used], r);
    if (++batch_.Used >= kBatch)
        Send();
}

// One decoding thread's receptions of a piece; each keeps its memory for the next piece.
class ArchiveFeed::Collected : public records::RecordCollector {
public:
    explicit Collected(ArchiveFeed& feed) : feed_(feed) {}

    void Start() override
    {
        used_ = 0;
        undated_ = 0;
        later_.clear();
    }

    void Take(const FrameHit& hit, std::string_view received, const std::uint64_t* days) override
    {
        if (used_ == receptions_.size())
            receptions_.emplace_back();
        Reception& r = receptions_[used_];
        if (days) {
            FillUndatedReception(r, hit, feed_.station_, feed_.source_);
            r.ReceivedText = received;
            later_.push_back({used_, *days});
        } else if (!FillReception(r, hit, received, feed_.station_, feed_.source_)) {
            ++undated_;
            return;
        }
        ++used_;
    }

    void Written(const DateOf& dateOf) override
    {
        feed_.undated_ += undated_;
        auto later = later_.begin();
        for (std::size_t i = 0; i < used_; ++i) {
            Reception& r = receptions_[i];
            if (later != later_.end() && later->first == i) {
                const auto day = dateOf ? dateOf(later->second) : std::nullopt;
                ++later;
                std::optional<std::int64_t> ms;
                if (day) {
                    char prefix[kLongestDatePrefix];
                    r.ReceivedText.insert(0, prefix, PutDatePrefix(prefix, *day) - prefix);
                    ms = MillisecondsOf(r.ReceivedText);
                }
                if (!ms) {
                    ++feed_.undated_;
                    continue;
                }
                r.ReceivedMs = *ms;
            }
            feed_.Put(r);
        }
        used_ = 0;
        undated_ = 0;
        later_.clear();
    }

private:
    ArchiveFeed& feed_;
    std::vector<Reception> receptions_;
    std::size_t used_ = 0;
    std::uint64_t undated_ = 0;
    std::vector<std::pair<std::size_t, std::uint64_t>> later_;  // receptions dated later
};

std::unique_ptr<records::RecordCollector> ArchiveFeed::Collector()
{
    return std::make_unique<Collected>(*this);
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
            store_->Add(std::span(storing_.Receptions.data(), storing_.Used));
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
    if (storing_.Used == 0 && !opening_)
        return;
    std::exception_ptr error;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        std::swap(error, error_);
    }
    opening_ = false;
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
    if (!store_)  // the store could not be opened: said at the first Wait
        throw ArchiveError(ArchiveError::Kind::Failed, "the archive is not open");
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
