#pragma once
// The archive of receptions: every frame once, with every station that heard it. One interface,
// two places: a station's own SQLite file, and a club's shared PostgreSQL database.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/reception.h"

namespace orvens::archive {

// Why the archive could not do what was asked; the text names the archive and never holds a
// password.
class ArchiveError : public std::runtime_error {
public:
    // Unreachable: the server did not answer (not a refusal); worth trying again later.
    enum class Kind { Unreachable, Refused, Failed };
    ArchiveError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind)
    {
    }
    Kind What() const { return kind_; }

private:
    Kind kind_;
};

struct ArchiveQuery {
    FrameLayout Only = FrameLayout::None;  // None: every layout
    std::optional<std::int64_t> SinceMs;   // received at or after
    std::optional<std::int64_t> UntilMs;   // received before
    std::optional<std::string> Station;    // frames this station heard
};

// One pixel column of a chart: the least and greatest value of a slot among the frames
// received in it.
struct ColumnRange {
    int Column = 0;
    double Min = 0;
    double Max = 0;
    std::int64_t Count = 0;
};

// Frames received within this of each other, of one layout and the same characters, are one.
inline constexpr std::chrono::milliseconds kSameFrameWindow{10'000};

class ArchiveStore {
public:
    virtual ~ArchiveStore() = default;

    // How messages name the archive.
    virtual std::string Name() const = 0;

    // Stores the receptions as one transaction: all of them or, on an error, none. A frame
    // already held (same layout and characters, received within the window) gains the
    // station instead of a second copy.
    virtual void Add(std::span<const Reception> receptions) = 0;

    // The frames that match, in received order.
    virtual void ForEach(const ArchiveQuery& query,
                         const std::function<void(const ArchivedFrame&)>& take) = 0;

    // One slot of one layout over [fromMs, untilMs) cut into `columns` equal spans of time:
    // each span that holds frames, with the slot's least and greatest value, computed where the
    // data is. A file answers spans of two hours or more from its hourly summaries: each hour
    // whose start lies in the range counts whole in the span of its start.
    virtual std::vector<ColumnRange> SlotColumns(FrameLayout layout, int slot, std::int64_t fromMs,
                                                 std::int64_t untilMs, int columns) = 0;

    // The frame of the layout received nearest to `ms`, if any.
    virtual std::optional<ArchivedFrame> FrameNear(FrameLayout layout, std::int64_t ms) = 0;

    // The received times of the layout's first and last frame.
    virtual std::optional<std::pair<std::int64_t, std::int64_t>> Span(FrameLayout layout) = 0;

    // Receptions kept here for a shared archive that could not be reached yet.
    virtual std::uint64_t Waiting() { return 0; }

    void SetSameFrameWindow(std::chrono::milliseconds window) { window_ = window; }

protected:
    std::chrono::milliseconds window_ = kSameFrameWindow;
};

struct ArchivePlace {
    enum class Kind { Sqlite, Postgres };
    Kind Is = Kind::Sqlite;
    std::string Where;  // a file, or libpq's connection text
};

// `--archive=WHERE`: empty for the default file, PATH or sqlite:PATH, a postgresql:// or
// postgres:// URL, or service=NAME. Throws ArchiveError for a URL libpq cannot read or one
// that carries a password.
ArchivePlace PlaceOf(const std::string& where);

// $XDG_DATA_HOME/orvens-telemetry/archive.sqlite (~/.local/share when unset).
std::string DefaultArchiveFile();

struct OpenOptions {
    std::chrono::milliseconds BusyWait{5000};  // for a SQLite file another program writes
    // For a shared archive: the station's own file that keeps what the server did not take.
    std::string LocalFile;  // empty: the default file
    // How long a shared archive that did not answer is left alone before the next try.
    std::chrono::milliseconds RetryAfter{15000};
};

std::unique_ptr<ArchiveStore> OpenArchive(const ArchivePlace& place,
                                          const OpenOptions& options = {});

}  // namespace orvens::archive
