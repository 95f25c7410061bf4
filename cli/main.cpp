// orvens-decode: decodes beacon logs into CSV or JSON Lines.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/system.h"
#ifdef ORVENS_AUDIO
#include "cli/audio_decode.h"
#endif
#include "follow/file_follower.h"
#include "records/log_decoder.h"

#if ORVENS_WITH_ARCHIVE
#include "archive/archive_feed.h"
#include "archive/archived_records.h"
#endif

namespace {

constexpr const char* kProgram = "orvens-decode";

// False, with errno telling why, when not everything could be written. A write that had to
// wait for a reader and was interrupted by a request to stop gives up, with EINTR.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::int64_t n = orvens::cli::system::WriteSome(fd, bytes);
        if (n < 0 && errno == EINTR && !orvens::follow::StopRequested())
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (!bytes.empty() && orvens::follow::StopRequested()) {
            errno = EINTR;
            return false;
        }
    }
    return true;
}

// Control characters as \xNN, and bytes that are not UTF-8 too: a file name or an argument
// shown in a message must not command the terminal (retitle it, hide text).
std::string Shown(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&shown](unsigned char b) {
        shown += "\\x";
        shown += kHex[b >> 4];
        shown += kHex[b & 0xF];
    };
    const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = byte(i);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F)
                escape(b);
            else
                shown += static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t length = 0;  // of the UTF-8 sequence that `b` starts, if it starts one
        if (b >= 0xC2 && b <= 0xDF)
            length = 2;
        else if (b >= 0xE0 && b <= 0xEF)
            length = 3;
        else if (b >= 0xF0 && b <= 0xF4)
            length = 4;
        std::size_t n = 1;
        while (n < length && i + n < text.size() && (byte(i + n) & 0xC0) == 0x80)
            ++n;
        if (length == 0 || n < length) {
            escape(b);  // not UTF-8: a terminal may take it for a control
            ++i;
        } else if (b == 0xC2 && byte(i + 1) <= 0x9F) {
            escape(byte(i + 1));  // U+0080..U+009F, the C1 controls
            i += 2;
        } else {
            shown.append(text.substr(i, length));
            i += length;
        }
    }
    return shown;
}

void Complain(const std::string& message)
{
    const std::string text = std::string(kProgram) + ": " + Shown(message) + "\n";
    WriteAll(orvens::cli::system::kStandardError, text);
}

int CannotWrite(int error)
{
    Complain(std::string("cannot write the output: ") + std::strerror(error));
    return 1;
}

// Help and version texts: a full disk or a closed pipe is an error there too.
int Show(const std::string& text)
{
    return WriteAll(orvens::cli::system::kStandardOutput, text) ? 0 : CannotWrite(errno);
}

// Where the records written go besides the output: an archive, or nowhere.
struct RecordTap {
    orvens::records::LogDecoder::RecordObserver Observer;
    std::function<void()> Flush;  // after each piece of a followed file
};

// Decodes `path` from its start, then each line as soon as it ends, until SIGINT or SIGTERM or
// a failed write. Records are numbered on across truncations and replaced files.
void Follow(const std::string& path, const orvens::records::DecodeOptions& options,
            orvens::records::OutputBuffer& out, const RecordTap& tap)
{
    using orvens::follow::FileFollower;
    using orvens::records::LogDecoder;
    std::optional<LogDecoder> decoder(std::in_place, options, out);
    decoder->ObserveRecords(tap.Observer);
    decoder->WriteHeader();
    out.Flush();
    FileFollower follower(path);
    const auto complain = [&path](const std::string& problem) {
        Complain("cannot read " + path + ": " + problem);
    };
    while (!out.Failed()) {
        const FileFollower::Change change = follower.Next(complain);
        switch (change.What) {
        case FileFollower::Change::Kind::Appended: decoder->Feed(change.Bytes); break;
        case FileFollower::Change::Kind::StartedOver: {
            // The old text's last line, if it had no end yet, is left out as on a stop: after a
            // truncation its rest comes at the start of the new text, and the half alone would
            // make up a record. The new text may have an encoding of its own.
            const std::uint64_t frames = decoder->FrameCount();
            const orvens::ReceptionClock clock = decoder->Clock();
            decoder.emplace(options, out);
            decoder->ContinueNumberingAfter(frames);
            decoder->ContinueClock(clock);
            decoder->ObserveRecords(tap.Observer);
            break;
        }
        case FileFollower::Change::Kind::Stopped: return;
        }
        if (tap.Flush)
            tap.Flush();
        out.Flush();
    }
}

// Decodes every file in order into `out`; 1 when one could not be read.
template <class Decoder>
int DecodeFiles(const std::vector<std::string>& files, Decoder& decoder,
                orvens::records::OutputBuffer& out,
                const std::function<void(const std::string&)>& starting = {})
{
    int status = 0;
    for (const std::string& file : files) {
        const bool isStdin = file == "-";
        const int fd = isStdin ? orvens::cli::system::kStandardInput
                               : orvens::cli::system::OpenForReading(file);
        const std::string name = isStdin ? "standard input" : file;
        if (fd < 0) {
            Complain("cannot read " + name + ": " + std::strerror(errno));
            status = 1;
            continue;
        }
        if (starting)
            starting(name);
        std::string error;
        if (!DecodeFileDescriptor(fd, decoder, error)) {
            Complain(std::string("cannot read ").append(name).append(": ").append(error));
            status = 1;
        }
        if (!isStdin)
            orvens::cli::system::Close(fd);
        if (out.Failed())
            break;  // nobody would see the rest
    }
    return status;
}

// Whether the run decodes sound: it listens, or a file is a recording (a followed file is
// always text).
bool DecodesSound(const orvens::cli::CommandLine& line)
{
#ifdef ORVENS_AUDIO
    if (line.Follow)
        return false;
    bool audio = line.Listen || line.Transcript;
    for (const std::string& file : line.Files)
        audio = audio || orvens::cli::IsRecording(file);
    return audio;
#else
    (void)line;
    return false;
#endif
}

#if ORVENS_WITH_ARCHIVE
std::unique_ptr<orvens::archive::ArchiveStore> OpenArchiveOf(const std::string& where)
{
    using namespace orvens::archive;
    try {
        return OpenArchive(PlaceOf(where));
    } catch (const ArchiveError& e) {
        Complain(e.what());
    } catch (const std::exception& e) {
        Complain(std::string("cannot open the archive: ") + e.what());
    }
    return nullptr;
}

// --from-archive: the archived records, as a log's.
int WriteFromArchive(const orvens::cli::CommandLine& line, orvens::records::OutputBuffer& out,
                     const int& writeError)
{
    using namespace orvens::archive;
    const auto store = OpenArchiveOf(*line.FromArchive);
    if (!store)
        return 1;
    ArchivedRecordWriter writer(line.Options.Format, line.Options.Only, line.Options.CsvSafe, out);
    ArchiveQuery query;
    query.Only = line.Options.Only;
    query.SinceMs = line.SinceMs;
    query.UntilMs = line.UntilMs;
    query.Station = line.Station;
    writer.WriteHeader();
    struct OutputFailed {};  // nobody would see the rest: the reading stops
    try {
        store->ForEach(query, [&](const ArchivedFrame& frame) {
            if (out.Failed())
                throw OutputFailed{};
            writer.Write(frame);
        });
    } catch (const ArchiveError& e) {
        out.Flush();
        Complain(e.what());
        return 1;
    } catch (const OutputFailed&) {
    }
    out.Flush();
    return out.Failed() ? CannotWrite(writeError) : 0;
}

// Decoding that stores every record written. A log is decoded on both cores, its receptions
// built there too; the archive stores them on a thread of its own.
int DecodeIntoArchive(const orvens::cli::CommandLine& line, orvens::records::OutputBuffer& out,
                      const int& writeError)
{
    using namespace orvens::archive;
    using namespace orvens::records;
    ArchivePlace place;
    try {
        place = PlaceOf(*line.Archive);
    } catch (const ArchiveError& e) {
        Complain(e.what());
        return 1;
    }
    // Opened beside the decoding of the first records rather than before it.
    ArchiveFeed feed(
        [&place]() -> std::unique_ptr<ArchiveStore> {
            try {
                return OpenArchive(place);
            } catch (const ArchiveError&) {
                throw;
            } catch (const std::exception& e) {
                throw ArchiveError(ArchiveError::Kind::Failed,
                                   std::string("cannot open the archive: ") + e.what());
            }
        },
        *line.Station);
    RecordTap tap;
    tap.Observer = [&feed](const orvens::FrameHit& hit, std::string_view received) {
        feed.Take(hit, received);
    };
    tap.Flush = [&feed] { feed.Flush(); };
    int status = 0;
    try {
        if (DecodesSound(line)) {
#ifdef ORVENS_AUDIO
            orvens::cli::AudioTap sound;
            sound.Record = [&feed](const orvens::FrameHit& hit, std::string_view received,
                                   const Uncertainty* doubts) { feed.Take(hit, received, doubts); };
            sound.Source = [&feed](const std::string& name) { feed.SetSource(name); };
            sound.Flush = tap.Flush;
            const auto complain = [](const std::string& message) { Complain(message); };
            status = line.Listen ? Listen(line, out, complain, sound)
                                 : DecodeWithAudio(line, out, complain, sound);
#endif
        } else if (line.Follow) {
            orvens::follow::CatchStopSignals();
            feed.SetSource(line.Files.front());
            Follow(line.Files.front(), line.Options, out, tap);
        } else {
            ParallelLogDecoder decoder(line.Options, out);
            decoder.CollectRecords([&feed] { return feed.Collector(); });
            decoder.WriteHeader();
            status = DecodeFiles(line.Files, decoder, out,
                                 [&feed](const std::string& name) { feed.SetSource(name); });
        }
        feed.Flush();
    } catch (const ArchiveError& e) {
        out.Flush();
        Complain(e.what());
        if (feed.Store())
            Complain(std::to_string(feed.Stored()) +
                     " records were stored, in the order written; the rest were not");
        return 1;
    }
    ArchiveStore* store = feed.Store();
    out.Flush();
    if (feed.Undated() != 0)
        Complain(std::to_string(feed.Undated()) +
                 " records without a date were not archived; --date=YYYY-MM-DD gives them one");
    if (const std::uint64_t waiting = store->Waiting(); waiting != 0) {
        Complain(std::to_string(waiting) + " receptions could not reach " + store->Name() +
                 " yet; they wait in " + DefaultArchiveFile() +
                 " and go with the next run that reaches it");
        status = 1;
    }
    const bool stopped =
        (line.Follow || line.Listen) && writeError == EINTR && orvens::follow::StopRequested();
    if (out.Failed() && !stopped)
        return CannotWrite(writeError);
    return status;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    using namespace orvens::cli;
    using namespace orvens::follow;
    using namespace orvens::records;

    const std::vector<std::string> arguments = system::Start(argc, argv);
    std::vector<const char*> args;
    args.reserve(arguments.size());
    for (const std::string& argument : arguments)
        args.push_back(argument.c_str());
    CommandLine line = ParseCommandLine(static_cast<int>(args.size()), args.data());
    switch (line.Do) {
    case CommandLine::Action::UsageError:
        Complain(line.Error);
        Complain("try 'orvens-decode --help'");
        return 2;
    case CommandLine::Action::Help: return Show(HelpText());
    case CommandLine::Action::Version: return Show(VersionText());
    case CommandLine::Action::Decode: break;
    }
    if (line.Files.empty())
        line.Files.emplace_back("-");

    int writeError = 0;
    OutputBuffer out([&writeError](std::string_view bytes) {
        if (WriteAll(system::kStandardOutput, bytes))
            return true;
        writeError = errno;
        return false;
    });
#if ORVENS_WITH_ARCHIVE
    if (line.FromArchive)
        return WriteFromArchive(line, out, writeError);
    if (line.Archive)
        return DecodeIntoArchive(line, out, writeError);
#endif
#ifdef ORVENS_AUDIO
    // Recordings and the sound card: CW decoded into lines, those into records.
    const auto complain = [](const std::string& message) { Complain(message); };
    if (DecodesSound(line)) {
        const int status =
            line.Listen ? Listen(line, out, complain) : DecodeWithAudio(line, out, complain);
        out.Flush();
        if (out.Failed() && !(writeError == EINTR && StopRequested()))
            return CannotWrite(writeError);
        return status;
    }
#endif
    if (line.Follow) {
        CatchStopSignals();
        Follow(line.Files.front(), line.Options, out, {});
        out.Flush();
        // Asked to stop while the reader took nothing: what it did not take is dropped.
        if (out.Failed() && !(writeError == EINTR && StopRequested()))
            return CannotWrite(writeError);
        return 0;
    }
    ParallelLogDecoder decoder(line.Options, out);
    decoder.WriteHeader();
    const int status = DecodeFiles(line.Files, decoder, out);
    out.Flush();
    if (out.Failed())
        return CannotWrite(writeError);
    return status;
}
