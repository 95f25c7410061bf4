// Recordings in the formats, rates and sample sizes receivers write, read as mono in pieces.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "audio/cw_decoder.h"
#include "audio/recording_reader.h"
#include "tests/audio/test_signal.h"

namespace orvens::audio {
namespace {

// The one frame every recording below carries; the decoder must give it back exactly once,
// whatever the format, rate, sample size or channel count.
const std::string kFrame = "QZ4RA X ABCDE 7 1A2B3C4D5E6F7A8B";

// The process id in the name keeps test runs in separate processes from writing over each other's
// files in the shared temporary directory.
std::string TempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() /
            ("orvens_reader_" + std::to_string(::getpid()) + name))
        .string();
}

TEST(RecordingReaderTest, FormatsRatesAndChannels)
{
    struct Case {
        const char* Name;
        int Format;
        int Rate;
        int Channels;
    };
    // The cases cover 8, 16 and 24 bit integer, unsigned 8 bit and float samples; lossless and
    // lossy codecs; rates from 8000 to 48000; and stereo as well as mono.
    for (const Case c : {Case{".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1},
                         Case{".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2},
                         Case{".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1},
                         Case{".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 11025, 1},
                         Case{".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2},
                         Case{".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 16000, 1},
                         Case{".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 12000, 1}}) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Rate));
        testing::TestSignal signal(c.Rate, 10);
        // Add returns when the frame ends; three seconds of silence follow, so the recording
        // should last end + 3 seconds.
        const double end = signal.Add({kFrame, 1, 800});
        const std::vector<float> mono = signal.Render(end + 3);
        std::vector<float> frames;
        // Each mono sample is repeated once per channel, so every channel is identical and mixing
        // them to mono gives the signal back.
        for (const float x : mono)
            frames.insert(frames.end(), static_cast<std::size_t>(c.Channels), x);
        const std::string path = TempPath(c.Name);
        SF_INFO info{};
        info.samplerate = c.Rate;
        info.channels = c.Channels;
        info.format = c.Format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(file) << sf_strerror(nullptr);
        // sf_writef_float counts frames rather than samples, so the mono length is the right count
        // for any number of channels.
        sf_writef_float(file, frames.data(), static_cast<sf_count_t>(mono.size()));
        sf_close(file);

        std::string head(16, '\0');
        std::FILE* raw = std::fopen(path.c_str(), "rb");
        // The head is cut to what fread returned, so LooksLikeRecording judges only bytes really
        // in the file.
        head.resize(std::fread(head.data(), 1, head.size(), raw));
        std::fclose(raw);
        EXPECT_TRUE(LooksLikeRecording(head));

        RecordingReader reader;
        std::string error;
        ASSERT_TRUE(reader.Open(path, error)) << error;
        EXPECT_EQ(reader.SampleRate(), c.Rate);
        EXPECT_NEAR(reader.Duration(), end + 3, 0.1);
        std::vector<std::string> lines;
        // Only lines with a layout are kept, so other decoded text cannot spoil the comparison.
        CwDecoder decoder(reader.SampleRate(), [&lines](const DecodedLine& l) {
            if (l.Layout)
                lines.push_back(l.Text);
        });
        for (;;) {
            // Pieces come at most 4096 samples long, and an empty piece ends the recording.
            const std::vector<float>& piece = reader.Read(4096);
            if (piece.empty())
                break;
            EXPECT_LE(piece.size(), 4096u);
            decoder.Push(piece);
        }
        // Finish hands over what the decoder still holds, so a frame near the end is delivered
        // before the check.
        decoder.Finish();
        EXPECT_EQ(lines, std::vector<std::string>{kFrame});
        std::filesystem::remove(path);
    }
}

TEST(RecordingReaderTest, TextAndDamagedFilesAreNoRecordings)
{
    EXPECT_FALSE(LooksLikeRecording("10:15:30 QZ4RA X ABCDE 7 1A2B3C4D5E6F7A8B\n"));
    EXPECT_FALSE(LooksLikeRecording("RIFF"));
    // Each of these byte strings must fail to open with a message, and a reader that failed
    // returns no samples.
    for (const std::string& bytes :
         {std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0\0\0\0\0\0\0", 28),
          std::string("fLaC\0\0\0\0", 8), std::string("OggS"), std::string()}) {
        RecordingReader reader;
        std::string error;
        EXPECT_FALSE(reader.OpenBytes(bytes, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(reader.Read().empty());
    }
}

}  // namespace
}  // namespace orvens::audio
