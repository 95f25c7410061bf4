/*
 * Turns sound into lines of text and sends each line to a shared output buffer. DecodeWithAudio
 * goes through the command line's files: it reads recordings through a CwDecoder and copies or
 * decodes text files, and Listen does the same for a live sound input until a stop signal arrives.
 * Both send every decoded line through one LineWriter. The writer either appends the line as a
 * transcript or feeds it to a LogDecoder along with that line's doubtful slots. Once the output
 * buffer reports failure, both stop early.
 */
#include "cli/audio_decode.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "audio/cw_decoder.h"
#include "audio/recording_reader.h"
#include "audio/sound_input.h"
#include "audio/start_time.h"
#include "follow/file_follower.h"
#include "records/log_decoder.h"

namespace orvens::cli {

namespace {

// Where the decoder lines go: straight out as a transcript, or through the log decoder, each
// frame with its doubtful slots.
class LineWriter {
public:
    LineWriter(const CommandLine& line, records::OutputBuffer& out, const AudioTap& tap)
        : out_(out), transcript_(line.Transcript)
    {
        records::DecodeOptions options = line.Options;
        // Uncertain is forced on, so the doubtful slots of each heard line reach the output
        // whatever the command line asked.
        options.Uncertain = true;
        // The log decoder is built even for a transcript, so Decoder() always has one to return.
        decoder_.emplace(options, out);
        if (tap.Record)
            decoder_->ObserveRecords(
                [this, record = tap.Record](const FrameHit& hit, std::string_view received) {
                    // uncertainty_ is set only while Write feeds a line; a record found outside
                    // that gets a null pointer.
                    record(hit, received, uncertainty_);
                });
        if (!transcript_)
            decoder_->WriteHeader();
    }

    // `start`: the stream's start, seconds since 1970; none: only the time of day is known.
    void Write(const audio::DecodedLine& heard, std::optional<double> start)
    {
        std::string text = audio::TranscriptLine(heard.Time, heard.Text, start);
        // The newline completes the line, so the log decoder handles it now and does not hold it
        // back waiting for more text.
        text += '\n';
        if (transcript_) {
            out_.Append(text);
            return;
        }
        const audio::Doubt doubt = audio::DoubtOf(heard);
        const records::Uncertainty uncertainty{doubt.Slots, doubt.Title};
        // The uncertainty lives on this call's stack, so both pointers are cleared once FeedText
        // returns; neither one must outlive it.
        decoder_->SetUncertainty(&uncertainty);
        uncertainty_ = &uncertainty;
        decoder_->FeedText(text);
        uncertainty_ = nullptr;
        decoder_->SetUncertainty(nullptr);
    }

    records::LogDecoder& Decoder() { return *decoder_; }
    bool Transcript() const { return transcript_; }

private:
    records::OutputBuffer& out_;
    bool transcript_;
    std::optional<records::LogDecoder> decoder_;
    const records::Uncertainty* uncertainty_ = nullptr;  // of the sound's line being decoded
};

// A text log in a run with recordings: records as always (an empty `uncertain`), or, for a
// transcript, its lines as they are.
bool DecodeText(int fd, LineWriter& writer, records::OutputBuffer& out, std::string& error)
{
    if (!writer.Transcript())
        return records::DecodeFileDescriptor(fd, writer.Decoder(), error);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.Append(std::string_view(buffer, static_cast<std::size_t>(n)));
            // A failed output is not a read error, so this returns true; the caller's file loop
            // then stops at its next check.
            if (out.Failed())
                return true;
            continue;
        }
        // A read interrupted by a signal is retried, not reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        // A read of zero bytes is the end of the file.
        return true;
    }
}

std::string SourceMessage(const std::string& name, const audio::RecordingStart& start)
{
    // With no start time, lines carry only a time offset from the recording's start, and the
    // message says so.
    if (!start.At)
        return name + ": start time unknown, times are from the recording's start";
    return name + ": starts at " + audio::DateTimeText(*start.At) + " UTC, from " + start.Source;
}

}  // namespace

bool IsRecording(const std::string& path)
{
    // "-" is standard input and is never probed as a recording; it is always read as text.
    return path != "-" && audio::FileLooksLikeRecording(path);
}

int DecodeWithAudio(const CommandLine& line, records::OutputBuffer& out, const Complaint& complain,
                    const AudioTap& tap)
{
    LineWriter writer(line, out, tap);
    int status = 0;
    for (const std::string& file : line.Files) {
        if (out.Failed())
            break;  // nobody would see the rest
        if (tap.Source)
            tap.Source(file == "-" ? "standard input" : file);
        if (IsRecording(file)) {
            audio::RecordingReader reader;
            std::string error;
            if (!reader.Open(file, error)) {
                complain("cannot read " + file + ": " + error);
                status = 1;
                continue;
            }
            // The start time is chosen from the command line's start, the file's origination data
            // and its duration.
            const audio::RecordingStart start = audio::FindRecordingStart(
                file, line.Start, reader.Origination(), reader.Duration());
            complain(SourceMessage(file, start));
            std::optional<double> at;
            if (start.At)
                at = static_cast<double>(*start.At);
            audio::CwDecoder decoder(
                reader.SampleRate(),
                [&writer, at](const audio::DecodedLine& heard) { writer.Write(heard, at); });
            for (;;) {
                const std::vector<float>& samples = reader.Read();
                // An empty read is the end of the recording; Finish below still runs, so a line
                // that was cut short is not lost.
                if (samples.empty() || out.Failed())
                    break;
                decoder.Push(samples);
            }
            decoder.Finish();
            continue;
        }
        const bool isStdin = file == "-";
        const int fd = isStdin ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string name = isStdin ? "standard input" : file;
        if (fd < 0) {
            complain("cannot read " + name + ": " + std::strerror(errno));
            status = 1;
            continue;
        }
        std::string error;
        if (!DecodeText(fd, writer, out, error)) {
            complain("cannot read " + name + ": " + error);
            status = 1;
        }
        // Standard input is not closed, so a later "-" on the command line can still read it.
        if (!isStdin)
            ::close(fd);
    }
    // 1 if any file could not be read; the files after a failed one are still decoded.
    return status;
}

int Listen(const CommandLine& line, records::OutputBuffer& out, const Complaint& complain,
           const AudioTap& tap)
{
    std::string error;
    const std::unique_ptr<audio::SoundInput> input =
        audio::OpenSoundInput(line.Device, "orvens-decode", error);
    const std::string device = line.Device.empty() ? "the default input" : line.Device;
    if (!input) {
        complain("cannot listen to " + device + ": " + error);
        return 1;
    }
    // Stop signals are caught before the loop starts, so SIGINT or SIGTERM ends the loop and does
    // not kill the process, and Finish still runs.
    follow::CatchStopSignals();
    complain("listening to " + device + "; SIGINT or SIGTERM ends it");
    LineWriter writer(line, out, tap);
    if (tap.Source)
        tap.Source(device);
    // The header reaches the output before any sound is heard.
    out.Flush();
    const double start =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    audio::CwDecoder decoder(
        input->SampleRate(),
        [&writer, start](const audio::DecodedLine& heard) { writer.Write(heard, start); });
    std::vector<float> samples;
    int status = 0;
    while (!follow::StopRequested() && !out.Failed()) {
        if (!input->Read(samples)) {
            complain("cannot listen to " + device + ": " + input->Error());
            status = 1;
            break;
        }
        decoder.Push(samples);
        // Both flushes run after each block of samples, so a line appears as soon as it is
        // decoded, not when a buffer fills.
        if (tap.Flush)
            tap.Flush();
        out.Flush();
    }
    decoder.Finish();
    out.Flush();
    return status;
}

}  // namespace orvens::cli
