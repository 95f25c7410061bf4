// The decoder on small generated signals: tone search, speed and timing, level, several
// tones, interference, fading, noise alone, and a whole pass.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/cw_decoder.h"
#include "tests/audio/test_signal.h"

namespace orvens::audio {
namespace {

using testing::Keyed;
using testing::TestSignal;

constexpr double kRate = 8000;

struct Heard {
    std::vector<DecodedLine> Lines;
    std::vector<ToneStatus> Status;  // at the end, before Finish
    SpectrumRow Spectrum;
};

Heard Decode(TestSignal& signal, double seconds, DecoderOptions options = {})
{
    Heard heard;
    CwDecoder decoder(
        signal.Rate(), [&heard](const DecodedLine& line) { heard.Lines.push_back(line); }, options);
    const std::vector<float> audio = signal.Render(seconds);
    // In pieces of odd sizes, as a sound card gives them.
    for (std::size_t at = 0; at < audio.size(); at += 777)
        decoder.Push(std::span<const float>(audio).subspan(
            at, std::min<std::size_t>(777, audio.size() - at)));
    heard.Status = decoder.Status();
    heard.Spectrum = decoder.Spectrum();
    decoder.Finish();
    std::sort(heard.Lines.begin(), heard.Lines.end(),
              [](const DecodedLine& a, const DecodedLine& b) { return a.Time < b.Time; });
    return heard;
}

// The frame lines: noise before a tone may make a scrap of text, as with any CW decoder.
std::vector<std::string> Texts(const Heard& heard)
{
    std::vector<std::string> texts;
    for (const DecodedLine& line : heard.Lines) {
        if (line.Layout)
            texts.push_back(line.Text);
    }
    return texts;
}

std::size_t Frames(const Heard& heard)
{
    return static_cast<std::size_t>(
        std::count_if(heard.Lines.begin(), heard.Lines.end(),
                      [](const DecodedLine& l) { return l.Layout != nullptr; }));
}

const std::string kFrameA = "QZ4RA X ABCDE 7 1A2B3C4D5E6F7A8B";
const std::string kFrameB = "QZ4RB X ABCD 12 1A2B3C4D5E6F7A8B9C0D";

// The tone anywhere in the band, found and followed; its status says where and how fast.
TEST(CwDecoderTest, FindsTheToneAnywhereInTheBand)
{
    for (const double hz : {350.0, 700.0, 1500.0, 2700.0}) {
        SCOPED_TRACE(hz);
        TestSignal signal(kRate, 6);
        const double end = signal.Add({kFrameA, 1, hz});
        const Heard heard =
            Decode(signal, end + 0.5);  // the tone is still followed: status is live
        EXPECT_EQ(Texts(heard), std::vector<std::string>{kFrameA});
        ASSERT_EQ(heard.Status.size(), 1u);
        EXPECT_NEAR(heard.Status[0].Hz, hz, 5);
        EXPECT_NEAR(heard.Status[0].Wpm, 20, 1.5);
        EXPECT_NEAR(heard.Status[0].SnrDb, 6, 2.5);
    }
}

// Speeds, hand-keyed timing, a drifting tone; a fast sender's short dits are timed finely
// enough that a weak one reads as well as a slow one.
TEST(CwDecoderTest, FollowsSpeedJitterAndDrift)
{
    struct Case {
        double Wpm, Jitter, Drift, Snr;
        std::uint32_t Seed;
    };
    for (const Case c : {Case{12, 0.15, 2, 8, 12}, Case{20, 0.1, -3, 8, 20},
                         Case{30, 0.15, 3, 8, 30}, Case{30, 0.15, 3.5, 0, 7},
                         Case{35, 0.15, -4, -2, 2}, Case{35, 0.15, -4, 4, 7}}) {
        SCOPED_TRACE(::testing::Message() << c.Wpm << " WPM at " << c.Snr << " dB");
        TestSignal signal(kRate, c.Snr, c.Seed);
        Keyed k{kFrameB, 1, 900, c.Drift};
        k.Wpm = c.Wpm;
        k.Jitter = c.Jitter;
        const double end = signal.Add(k);
        const Heard heard = Decode(signal, end + 4);
        EXPECT_EQ(Texts(heard), std::vector<std::string>{kFrameB});
    }
}

// Anything from -40 to -6 dBFS decodes alike.
TEST(CwDecoderTest, LevelDoesNotMatter)
{
    for (const double level : {-40.0, -20.0, -6.0}) {
        SCOPED_TRACE(level);
        TestSignal signal(kRate, 0, 3);
        signal.SetLevel(level);
        const double end = signal.Add({kFrameA, 1, 700});
        EXPECT_EQ(Texts(Decode(signal, end + 4)), std::vector<std::string>{kFrameA});
    }
}

// Two beacons in the band at once, and a beacon beside a carrier or other CW 150 Hz away.
TEST(CwDecoderTest, SeveralSignalsAndInterference)
{
    {
        TestSignal signal(kRate, 8);
        signal.Add({kFrameA, 1, 600});
        const double end = signal.Add({kFrameB, 3, 1800, 0, 0, 25});
        const Heard heard = Decode(signal, end + 4);
        std::vector<std::string> texts = Texts(heard);
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{kFrameA, kFrameB}));
    }
    {
        TestSignal signal(kRate, 6);
        signal.AddCarrier(850, 0);
        const double end = signal.Add({kFrameA, 1, 700});
        EXPECT_EQ(Texts(Decode(signal, end + 4)), std::vector<std::string>{kFrameA});
    }
    {
        TestSignal signal(kRate, 6);
        std::mt19937_64 random(5);
        signal.Add({testing::RandomTraffic(10, random), 0.5, 850, 0, 0, 22});
        const double end = signal.Add({kFrameB, 1, 700});
        const Heard heard = Decode(signal, end + 4);
        ASSERT_EQ(Frames(heard), 1u);
        EXPECT_EQ(Texts(heard), std::vector<std::string>{kFrameB});
    }
}

// Rayleigh fading at +10 dB mean: the frame comes through, and whatever is wrong is doubtful
// (a fade that takes an element leaves a plausible, wrong letter).
TEST(CwDecoderTest, RidesFading)
{
    for (const std::uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        TestSignal signal(kRate, 10, seed);
        Keyed k{kFrameA, 1, 700};
        k.FadingHz = 0.3;
        const double end = signal.Add(k);
        const Heard heard = Decode(signal, end + 4);
        ASSERT_EQ(Frames(heard), 1u);
        const auto line = std::find_if(heard.Lines.begin(), heard.Lines.end(),
                                       [](const DecodedLine& l) { return l.Layout; });
        std::string sent = kFrameA, got = line->Text;
        std::erase(sent, ' ');
        std::erase(got, ' ');
        ASSERT_EQ(got.size(), sent.size());
        for (std::size_t k2 = 0; k2 < sent.size(); ++k2) {
            if (got[k2] != sent[k2]) {
                EXPECT_LT(line->FrameConfidence[k2], kSureConfidence) << k2;
            }
        }
    }
}

// A random frame of a random layout, sent through Rayleigh fading at +10 dB: what was sent and
// the frame lines heard, spaces left out (a fade may stretch a gap into a word's).
struct FadedFrame {
    std::string Sent;
    std::vector<std::string> Texts;
    std::vector<DecodedLine> Lines;
};

FadedFrame SendThroughFading(std::uint32_t seed)
{
    TestSignal signal(kRate, 10, seed);
    std::mt19937_64 random(seed);
    const LayoutTable& table = *kLayoutTables[random() % kLayoutTables.size()];
    FadedFrame faded{testing::RandomFrame(table, random), {}, {}};
    Keyed k{faded.Sent, 2, 700};
    k.FadingHz = 0.3;
    const double end = signal.Add(k);
    const Heard heard = Decode(signal, end + 6);
    for (const DecodedLine& line : heard.Lines) {
        if (line.Layout)
            faded.Lines.push_back(line);
    }
    faded.Texts = Texts(heard);
    std::erase(faded.Sent, ' ');
    for (std::string& t : faded.Texts)
        std::erase(t, ' ');
    return faded;
}

// A fade that comes or goes within a character: its weak elements are read against the level
// of the marks beside them, not the character's, so a faded dah is not taken for a dit or lost.
// These fades each broke a character of the frame when read at one level.
TEST(CwDecoderTest, ReadsEachElementAtItsOwnLevelThroughAFade)
{
    for (const std::uint32_t seed : {12u, 19u}) {
        SCOPED_TRACE(seed);
        const FadedFrame faded = SendThroughFading(seed);
        EXPECT_EQ(faded.Texts, std::vector<std::string>{faded.Sent});
    }
}

// A fade deep enough inside a character to cut it in two gives the frame one character too
// many; which neighbours belong together is chosen over the whole frame, from its length and
// what each position may hold, not by dropping its last character. The character joined back
// is not sure of itself. Seed 8 cuts a 5 into E and E; seed 35's fades left no frame at all when
// characters were only grouped by their gaps.
TEST(CwDecoderTest, JoinsACharacterAFadeCutInTwo)
{
    for (const std::uint32_t seed : {8u, 35u}) {
        SCOPED_TRACE(seed);
        const FadedFrame faded = SendThroughFading(seed);
        ASSERT_EQ(faded.Texts, std::vector<std::string>{faded.Sent});
        const std::vector<float>& sure = faded.Lines.front().FrameConfidence;
        EXPECT_TRUE(std::any_of(
            sure.begin(), sure.end(), [](float f) { return !(f >= kSureConfidence); }));
    }
}

// Through fading, the next mark may come far weaker than the last: the key's thresholds fall
// fast between marks, and sit lower beneath them, once the marks' levels are seen to stray.
// Each of these fades took marks, or whole characters, when the thresholds fell as for a
// steady signal.
TEST(CwDecoderTest, FindsTheMarksOfADeepeningFade)
{
    for (const std::uint32_t seed : {3u, 9u, 25u, 44u}) {
        SCOPED_TRACE(seed);
        const FadedFrame faded = SendThroughFading(seed);
        EXPECT_EQ(faded.Texts, std::vector<std::string>{faded.Sent});
    }
}

// Near the limit, an element's length decides between readings: a dip in a dah or a blip in
// a gap must not turn D into B or M into K. Frames of every layout at -4 dB come through
// exactly.
TEST(CwDecoderTest, WeakFramesComeThroughExactly)
{
    for (const std::uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        TestSignal signal(kRate, -4, seed);
        std::mt19937_64 random(seed);
        std::vector<std::string> sent;
        double at = 1;
        for (int i = 0; i < 4; ++i) {
            const LayoutTable& table =
                *kLayoutTables[static_cast<std::size_t>(i) % kLayoutTables.size()];
            sent.push_back(testing::RandomFrame(table, random));
            at = signal.Add({sent.back(), at, 700}) + 3;
        }
        EXPECT_EQ(Texts(Decode(signal, at + 3)), sent);
    }
}

// Noise alone, or other CW traffic, makes no frame.
TEST(CwDecoderTest, NoiseAndOtherTrafficGiveNoFrame)
{
    {
        TestSignal signal(kRate, 0, 21);
        EXPECT_EQ(Frames(Decode(signal, 120)), 0u);
    }
    {
        TestSignal signal(kRate, 3, 22);
        std::mt19937_64 random(22);
        double at = 1;
        while (at < 110)
            at = signal.Add({testing::RandomTraffic(8, random), at, 650, 0, 0,
                             16 + static_cast<double>(random() % 12), 0.1}) +
                 2;
        EXPECT_EQ(Frames(Decode(signal, at + 3)), 0u);
    }
}

// A clean frame is sure everywhere; one heard at a very low SNR names what it doubts.
TEST(CwDecoderTest, ConfidenceFollowsTheSignal)
{
    TestSignal clean(kRate, 15);
    double end = clean.Add({kFrameA, 1, 700});
    Heard heard = Decode(clean, end + 4);
    ASSERT_EQ(Frames(heard), 1u);
    EXPECT_EQ(DoubtOf(heard.Lines[0]), Doubt{});

    TestSignal noisy(kRate, -5, 4);
    end = noisy.Add({kFrameA, 1, 700});
    noisy.Add({kFrameA, end + 3, 700});
    heard = Decode(noisy, 2 * end + 6);
    bool doubted = false;
    for (const DecodedLine& line : heard.Lines) {
        const Doubt doubt = DoubtOf(line);
        doubted = doubted || !doubt.Slots.empty() || doubt.Title;
    }
    EXPECT_TRUE(doubted);
}

// A pass: a beacon every 30 s, the SNR rising and falling, the tone drifting by Doppler.
TEST(CwDecoderTest, APassGivesTheSentFrames)
{
    TestSignal signal(kRate, 0, 31);
    std::mt19937_64 random(31);
    std::vector<std::string> sent;
    const int beacons = 8;
    for (int i = 0; i < beacons; ++i) {
        const LayoutTable& table =
            *kLayoutTables[static_cast<std::size_t>(i) % kLayoutTables.size()];
        const double t = 2 + 30.0 * i;
        const double middle = (beacons - 1) * 15.0;
        // +1 dB at the ends, +10 dB overhead; 1000 Hz falling to 880 Hz.
        Keyed k{testing::RandomFrame(table, random), t, 1000 - 120 * (t / (30.0 * beacons))};
        k.DriftHzPerSecond = -120 / (30.0 * beacons);
        k.PowerDb = 10 - 9 * std::abs(t - middle) / middle;
        signal.Add(k);
        sent.push_back(k.Text);
    }
    const Heard heard = Decode(signal, 30.0 * beacons + 5);
    std::vector<std::string> frames;
    for (const DecodedLine& line : heard.Lines) {
        if (line.Layout)
            frames.push_back(line.Text);
    }
    EXPECT_EQ(frames, sent);
}

// The waterfall's row covers the band, its tone the strongest bin.
TEST(CwDecoderTest, SpectrumCoversTheBand)
{
    TestSignal signal(kRate, 10);
    signal.AddCarrier(1200, 0);
    const Heard heard = Decode(signal, 3);
    const SpectrumRow& row = heard.Spectrum;
    EXPECT_LE(row.LowHz, 310);
    EXPECT_GE(row.HighHz, 2790);
    ASSERT_GT(row.Db.size(), 100u);
    const auto peak = std::max_element(row.Db.begin(), row.Db.end()) - row.Db.begin();
    const double hz = row.LowHz + (row.HighHz - row.LowHz) * static_cast<double>(peak) /
                                      static_cast<double>(row.Db.size() - 1);
    EXPECT_NEAR(hz, 1200, 15);
}

// A pinned tone is the only one decoded.
TEST(CwDecoderTest, PinnedToneOnly)
{
    TestSignal signal(kRate, 8);
    signal.Add({kFrameA, 1, 600});
    const double end = signal.Add({kFrameB, 1, 1600});
    DecoderOptions options;
    options.PinnedHz = 1600;
    EXPECT_EQ(Texts(Decode(signal, end + 4, options)), std::vector<std::string>{kFrameB});
}

// Sound as a sound card gives it while listening: digital silence from an idle sink before
// and after, in 50 ms pieces; each line with the stream's time when it came out.
struct Live {
    std::vector<DecodedLine> Lines;
    std::vector<double> At;
    std::vector<ToneStatus> StatusAtRecord;  // as the first record came out
    std::vector<ToneStatus> StatusAtEnd;
};

Live Listen(TestSignal& signal, double seconds, double silence, double silenceAfter = 0)
{
    Live live;
    CwDecoder decoder(signal.Rate(), [&](const DecodedLine& line) {
        live.Lines.push_back(line);
        live.At.push_back(decoder.Time());
        if (line.Layout && live.StatusAtRecord.empty())
            live.StatusAtRecord = decoder.Status();
    });
    std::vector<float> audio(static_cast<std::size_t>(silence * signal.Rate()), 0.0f);
    const std::vector<float> heard = signal.Render(seconds);
    audio.insert(audio.end(), heard.begin(), heard.end());
    const auto piece = static_cast<std::size_t>(signal.Rate() / 20);
    for (std::size_t at = 0; at < audio.size(); at += piece)
        decoder.Push(std::span<const float>(audio).subspan(at, std::min(piece, audio.size() - at)));
    const std::vector<float> zeros(piece, 0.0f);
    for (double t = 0; t < silenceAfter; t += 0.05)
        decoder.Push(zeros);
    live.StatusAtEnd = decoder.Status();
    return live;
}

// Listening, a frame's record comes out at the word gap after its last character, however
// fast it was sent; a fast sender heard from his first character on, after silence, is read
// at his own speed.
TEST(CwDecoderTest, ListeningGivesTheRecordAtTheWordGapAfterTheFrame)
{
    struct Case {
        double Wpm;
        std::uint32_t Seed;
    };
    for (const Case c : {Case{12, 1}, Case{20, 1}, Case{30, 3}, Case{30, 5}}) {
        SCOPED_TRACE(::testing::Message() << c.Wpm << " WPM, seed " << c.Seed);
        TestSignal signal(kRate, 15, c.Seed);
        Keyed k{kFrameB, 0.5, 750};
        k.Wpm = c.Wpm;
        k.Jitter = 0.1;
        const double end = signal.Add(k);
        const double dit = 1.2 / c.Wpm;
        const Live live = Listen(signal, end + 7 * dit, 3);
        ASSERT_EQ(live.Lines.size(), 1u);
        EXPECT_EQ(live.Lines[0].Text, kFrameB);
        EXPECT_LE(live.At[0] - 3 - end, 6 * dit + 0.05);
    }
}

// A frame cut short (the sender stopped, or a fade took its end) is not waited for long: its
// line comes within a second of its last character, the frame's length filled and doubted.
TEST(CwDecoderTest, ListeningGivesACutFrameSoon)
{
    const std::string cut = kFrameB.substr(0, kFrameB.size() - 2);
    for (const double wpm : {12.0, 20.0, 30.0}) {
        SCOPED_TRACE(wpm);
        TestSignal signal(kRate, 15, 2);
        Keyed k{cut, 0.5, 750};
        k.Wpm = wpm;
        k.Jitter = 0.1;
        const double end = signal.Add(k);
        const Live live = Listen(signal, end + 1.5, 3);
        ASSERT_EQ(live.Lines.size(), 1u);
        const DecodedLine& line = live.Lines[0];
        ASSERT_NE(line.Layout, nullptr);
        ASSERT_EQ(line.Text.size(), kFrameB.size()) << line.Text;
        // Each character the line does not have as it was sent is doubted.
        const auto squeezed = [](std::string text) {
            std::erase(text, ' ');
            return text;
        };
        const std::string heard = squeezed(line.Text), sent = squeezed(cut);
        ASSERT_EQ(line.FrameConfidence.size(), heard.size());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            if (i >= sent.size() || heard[i] != sent[i]) {
                EXPECT_LT(line.FrameConfidence[i], kSureConfidence) << line.Text << " at " << i;
            }
        }
        EXPECT_FALSE(DoubtOf(line).Slots.empty());
        EXPECT_LE(live.At[0] - 3 - end, 1.0) << line.Text;
    }
}

// A fast, hand-keyed sender after the silence of an idle sink and a little noise: the first
// filter, made for 20 WPM, runs his dits together; he is still read at his own speed.
TEST(CwDecoderTest, FastSenderAfterSilenceIsReadAtHisSpeed)
{
    for (const std::uint32_t seed : {2u, 4u, 6u}) {
        SCOPED_TRACE(seed);
        TestSignal signal(kRate, 15, seed);
        Keyed k{kFrameB, 2, 720, 1};
        k.Wpm = 35;
        k.Jitter = 0.15;
        const double end = signal.Add(k);
        const Live live = Listen(signal, end + 1.5, 3);
        std::vector<std::string> frames;
        for (const DecodedLine& line : live.Lines) {
            if (line.Layout)
                frames.push_back(line.Text);
        }
        EXPECT_EQ(frames, std::vector<std::string>{kFrameB});
    }
}

// The status keeps the SNR heard while the key was down: nothing keyed after a frame, the
// receiver's noise alone or digital silence, does not move it.
TEST(CwDecoderTest, StatusKeepsItsSnrWhileNothingIsKeyed)
{
    struct Case {
        const char* After;
        double Noise, Silence;
    };
    for (const Case c : {Case{"noise", 12, 0}, Case{"silence", 1, 8}}) {
        SCOPED_TRACE(c.After);
        TestSignal signal(kRate, 8, 2);
        const double end = signal.Add({kFrameA, 0.5, 700});
        const Live live = Listen(signal, end + c.Noise, 3, c.Silence);
        ASSERT_EQ(live.StatusAtRecord.size(), 1u);
        ASSERT_EQ(live.StatusAtEnd.size(), 1u);
        EXPECT_NEAR(live.StatusAtRecord[0].SnrDb, 8, 2.5);
        EXPECT_NEAR(live.StatusAtEnd[0].SnrDb, live.StatusAtRecord[0].SnrDb, 0.5);
    }
}

}  // namespace
}  // namespace orvens::audio
