// The decoder's sensitivity: generated beacon frames under one condition (SNR, speed, jitter,
// drift, fading, a carrier or a second CW signal beside them) are decoded, and the character
// errors (spaces ignored), the frames exactly right and the records silently wrong are
// counted. With --multimon, the same audio goes through multimon-ng's MORSE_CW too (converted
// with sox to its raw input at the level given by --multimon-level).
//
// audio_sweep [--condition NAME] [--snr DB] [--frames N] [--seed S] [--multimon]
//             [--multimon-level DBFS] [--keep DIR] [--silence S]
// --wpm, --jitter, --drift: the condition's speed, timing jitter (a fraction) or drift changed.
// --silence S: S seconds of digital silence before and after, as an idle sink's monitor gives.
// Each frame's delay is from its last element to its record, the sound pushed 50 ms at a time.
// Conditions: base (20 WPM, 700 Hz), wpm10, wpm12, wpm30 and wpm35 (+-15 % jitter, 40 Hz
// drift over each frame, up and down in turn), fading
// (Rayleigh 0.3 Hz), carrier and second (150 Hz away at the beacon's power), noise (10 minutes
// without a beacon), traffic (10 minutes of other CW).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/cw_decoder.h"
#include "audio/morse.h"
#include "tests/audio/test_signal.h"

using namespace orvens;
using namespace orvens::audio;

namespace {

struct Condition {
    std::string Name = "base";
    double Wpm = 20;
    double Jitter = 0;
    double DriftHz = 0;  // over each frame
    double FadingHz = 0;
    bool Carrier = false;
    bool Second = false;
    bool NoBeacon = false;
    bool Traffic = false;
};

Condition Named(const std::string& name)
{
    Condition c;
    c.Name = name;
    if (name == "wpm10" || name == "wpm12" || name == "wpm30" || name == "wpm35") {
        c.Wpm = std::atof(name.c_str() + 3);
        c.Jitter = 0.15;
        c.DriftHz = 40;
    } else if (name == "fading") {
        c.FadingHz = 0.3;
    } else if (name == "carrier") {
        c.Carrier = true;
    } else if (name == "second") {
        c.Second = true;
    } else if (name == "noise") {
        c.NoBeacon = true;
    } else if (name == "traffic") {
        c.NoBeacon = c.Traffic = true;
    } else if (name != "base") {
        std::fprintf(stderr, "audio_sweep: unknown condition %s\n", name.c_str());
        std::exit(2);
    }
    return c;
}

std::string Squeezed(const std::string& text)
{
    std::string s;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

std::size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

struct Sent {
    double Start;
    const LayoutTable* Layout;
    std::string Frame;  // without spaces
    double End = 0;     // its last element's end, seconds
};

struct Result {
    double Errors = 0;  // character error rate
    double Right = 0;   // frames exactly right
    double Silent = 0;  // records with a wrong slot that `uncertain` does not name
    std::size_t Records = 0;
    double MultimonErrors = -1;
    // From a frame's last element to its record, as the stream was pushed 50 ms at a time.
    double DelayMedian = -1;
    double DelayMax = -1;
};

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

bool verbose = false;
std::size_t calibration[4][2] = {};

Result Measure(const Condition& c, double snr, int frames, std::uint32_t seed, bool multimon,
               double multimonLevel, const std::string& keep, double lead)
{
    constexpr double kRate = 8000;
    std::mt19937_64 random(seed);
    testing::TestSignal signal(kRate, snr, seed);
    std::vector<Sent> sent;
    double at = 2;
    const double seconds = c.NoBeacon ? 600 : 0;
    if (c.Carrier)
        signal.AddCarrier(850, 0);
    if (c.Traffic) {
        while (at < 590) {
            const std::string text = testing::RandomTraffic(12, random);
            at =
                signal.Add({text, at, 650, 0, 0, 18 + static_cast<double>(random() % 10), 0.1}) + 4;
        }
    }
    for (int i = 0; i < frames && !c.NoBeacon; ++i) {
        const LayoutTable& table = *kLayoutTables[random() % kLayoutTables.size()];
        const std::string frame = testing::RandomFrame(table, random);
        // Drift goes on from frame to frame, up and down by DriftHz, as Doppler would.
        const double length = static_cast<double>(frame.size()) * 10 * 1.2 / c.Wpm;  // about
        const double rate = (i % 2 ? -c.DriftHz : c.DriftHz) / length;
        testing::Keyed k{frame,    at,        700 + (i % 2 ? c.DriftHz : 0), rate, 0, c.Wpm,
                         c.Jitter, c.FadingHz};
        double end = signal.Add(k);
        if (c.Second) {
            const std::string other = testing::RandomTraffic(8, random);
            end = std::max(end, signal.Add({other, at - 1, 850, 0, 0, 22, 0.05}));
        }
        sent.push_back({at, &table, Squeezed(frame), end});
        at = end + 3;
    }
    std::vector<float> audio = signal.Render(std::max(seconds, at + 3));
    // A sound card's monitor of an idle sink gives digital silence before and after.
    if (lead > 0) {
        const auto zeros = static_cast<std::size_t>(lead * kRate);
        audio.insert(audio.begin(), zeros, 0.0f);
        audio.insert(audio.end(), zeros, 0.0f);
        for (Sent& s : sent)
            s.Start += lead, s.End += lead;
    }

    std::vector<DecodedLine> lines;
    std::vector<double> heardAt;  // the stream's time when each line came out
    CwDecoder decoder(kRate, [&](const DecodedLine& line) {
        lines.push_back(line);
        heardAt.push_back(decoder.Time());
    });
    constexpr std::size_t kPiece = 400;  // 50 ms, as a sound card gives it
    for (std::size_t i = 0; i < audio.size(); i += kPiece)
        decoder.Push(std::span(audio).subspan(i, std::min(kPiece, audio.size() - i)));
    decoder.Finish();
    std::vector<double> delays;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].Layout)
            continue;
        for (const Sent& s : sent) {
            if (std::abs(s.Start - lines[i].Time) < 3 && s.Layout == lines[i].Layout)
                delays.push_back(heardAt[i] - s.End);
        }
    }
    std::sort(lines.begin(), lines.end(),
              [](const DecodedLine& a, const DecodedLine& b) { return a.Time < b.Time; });
    Result r;
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        r.DelayMedian = delays[delays.size() / 2];
        r.DelayMax = delays.back();
    }

    if (verbose) {
        for (const Sent& s : sent)
            std::printf("sent  %7.2f %s\n", s.Start, s.Frame.c_str());
        for (const DecodedLine& line : lines) {
            std::printf("heard %7.2f %s  [%.0f Hz %.1f WPM %.1f dB]\n      ", line.Time,
                        line.Text.c_str(), line.ToneHz, line.Wpm, line.SnrDb);
            for (float f : line.Confidence)
                std::printf("%c", f >= kSureConfidence ? ' ' : f >= 0.5 ? '?' : '!');
            std::printf("\n");
        }
    }
    std::string sentText, heardText;
    for (const Sent& s : sent)
        sentText += s.Frame;
    // Beside a carrier or a second signal, the character errors are the beacon's: the other
    // tone's own lines (its text, rightly decoded) are not counted against it.
    for (const DecodedLine& line : lines) {
        if (!(c.Carrier || c.Second) || line.ToneHz < 775)
            heardText += Squeezed(line.Text);
    }
    for (const DecodedLine& line : lines)
        r.Records += line.Layout != nullptr;
    if (c.NoBeacon) {
        r.Errors = static_cast<double>(r.Records);  // frames out of nothing
        return r;
    }
    r.Errors = static_cast<double>(EditDistance(sentText, heardText)) /
               static_cast<double>(sentText.size());
    std::size_t right = 0, silent = 0;
    for (const DecodedLine& line : lines) {
        if (!line.Layout)
            continue;
        const std::string heard = Squeezed(line.Text);
        const Sent* match = nullptr;
        for (const Sent& s : sent) {
            if (std::abs(s.Start - line.Time) < 3 && s.Layout == line.Layout)
                match = &s;
        }
        if (!match) {
            // A record of nothing, or of another layout's frame: silent unless it doubts its
            // title and every slot.
            const Doubt doubt = DoubtOf(line);
            std::size_t read = 0;  // slots that read a field of the frame
            for (const auto& slot : line.Layout->Slots)
                read += slot.Source.Width() > 0;
            const bool quiet = !(doubt.Title && doubt.Slots.size() == read);
            if (verbose && quiet)
                std::printf("silently wrong, of no frame sent: %.2f %s\n", line.Time,
                            line.Text.c_str());
            silent += quiet;
            continue;
        }
        right += heard == match->Frame;
        if (verbose && heard.size() == match->Frame.size()) {
            for (std::size_t k = 0; k < heard.size(); ++k) {
                const float f = line.FrameConfidence[k];
                const int bucket = f >= 0.999f ? 3 : f >= 0.99f ? 2 : f >= 0.97f ? 1 : 0;
                calibration[bucket][heard[k] == match->Frame[k]]++;
            }
        }
        const Doubt doubt = DoubtOf(line);
        bool wrong = false;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const Field& f = line.Layout->Slots[static_cast<std::size_t>(slot)].Source;
            bool differs = false;
            for (int k = 0; k < f.Width(); ++k) {
                const auto p = static_cast<std::size_t>(f.Position + k - 1);
                differs = differs || p >= heard.size() || heard[p] != match->Frame[p];
            }
            if (differs &&
                std::find(doubt.Slots.begin(), doubt.Slots.end(), slot) == doubt.Slots.end()) {
                wrong = true;
                if (verbose)
                    std::printf("slot %d at %d width %d\n", slot, f.Position, f.Width());
            }
        }
        if (verbose && wrong) {
            std::printf("silently wrong: %.2f %s\n  sent %s\n  heard %s\n  sure  ", line.Time,
                        line.Text.c_str(), match->Frame.c_str(), heard.c_str());
            for (const float f : line.FrameConfidence)
                std::printf("%c", f >= kSureConfidence ? ' ' : '?');
            std::printf("\n  doubt");
            for (const int d : doubt.Slots)
                std::printf(" %d", d);
            std::printf("\n");
        }
        silent += wrong;
    }
    r.Right = static_cast<double>(right) / static_cast<double>(sent.size());
    r.Silent = r.Records ? static_cast<double>(silent) / static_cast<double>(r.Records) : 0;

    if (multimon || !keep.empty()) {
        const std::string dir = keep.empty() ? "/tmp" : keep;
        const std::string wav = dir + "/sweep_" + c.Name + "_" +
                                std::to_string(static_cast<int>(snr)) + "_" +
                                std::to_string(::getpid()) + ".wav";
        testing::WriteWav(wav, audio, kRate);
        if (multimon) {
            const std::string raw = wav + ".raw";
            char gain[64];
            std::snprintf(gain, sizeof gain, "%.1f",
                          multimonLevel + 20);  // the audio is at -20 dBFS
            Run("sox -q " + wav + " -t raw -e signed-integer -b 16 -r 22050 -c 1 " + raw +
                " gain " + gain + " 2>/dev/null");
            const std::string out =
                Run("multimon-ng -q -c -a MORSE_CW -t raw " + raw + " 2>/dev/null");
            std::string text;
            std::istringstream in(out);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("MORSE_CW: ", 0) == 0)
                    line = line.substr(10);
                text += line;
            }
            r.MultimonErrors =
                std::min(1.0, static_cast<double>(EditDistance(sentText, Squeezed(text))) /
                                  static_cast<double>(sentText.size()));
            std::remove(raw.c_str());
        }
        if (keep.empty())
            std::remove(wav.c_str());
    }
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string name = "base";
    double snr = 0;
    int frames = 20;
    std::uint32_t seed = 1;
    bool multimon = false;
    double level = -20;
    std::string keep;
    double lead = 0;
    double wpm = 0, jitter = -1, drift = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--condition")
            name = next();
        else if (a == "--snr")
            snr = std::atof(next().c_str());
        else if (a == "--frames")
            frames = std::atoi(next().c_str());
        else if (a == "--seed")
            seed = static_cast<std::uint32_t>(std::atoi(next().c_str()));
        else if (a == "--multimon")
            multimon = true;
        else if (a == "--multimon-level")
            level = std::atof(next().c_str());
        else if (a == "--silence")
            lead = std::atof(next().c_str());
        else if (a == "--keep")
            keep = next();
        else if (a == "--wpm")
            wpm = std::atof(next().c_str());
        else if (a == "--jitter")
            jitter = std::atof(next().c_str());
        else if (a == "--drift")
            drift = std::atof(next().c_str());
        else if (a == "-v")
            verbose = true;
        else {
            std::fprintf(stderr,
                         "usage: audio_sweep [--condition NAME] [--snr DB] [--frames N] [--seed S] "
                         "[--multimon] [--multimon-level DBFS] [--keep DIR] [--silence S] [--wpm W] "
                         "[--jitter FRACTION] [--drift HZ]\n");
            return 2;
        }
    }
    Condition c = Named(name);
    // A condition's speed, jitter or drift changed alone, to see which of them costs.
    if (wpm > 0)
        c.Wpm = wpm;
    if (jitter >= 0)
        c.Jitter = jitter;
    if (drift >= 0)
        c.DriftHz = drift;
    const Result r = Measure(c, snr, frames, seed, multimon, level, keep, lead);
    if (c.NoBeacon) {
        std::printf("%s snr=%+.1f frames_out_of_nothing=%zu\n", name.c_str(), snr, r.Records);
        return 0;
    }
    std::printf("%s snr=%+.1f cer=%.2f%% frames_right=%.1f%% silently_wrong=%.2f%% records=%zu",
                name.c_str(), snr, 100 * r.Errors, 100 * r.Right, 100 * r.Silent, r.Records);
    if (r.DelayMedian >= 0)
        std::printf(" delay_median=%.2fs delay_max=%.2fs", r.DelayMedian, r.DelayMax);
    if (r.MultimonErrors >= 0)
        std::printf(" multimon_cer=%.1f%%", 100 * r.MultimonErrors);
    std::printf("\n");
    if (verbose) {
        const char* names[] = {"<0.97", "0.97-0.99", "0.99-0.999", ">=0.999"};
        for (int b = 0; b < 4; ++b)
            std::printf("confidence %-10s right %5zu wrong %4zu\n", names[b], calibration[b][1],
                        calibration[b][0]);
    }
    return 0;
}
