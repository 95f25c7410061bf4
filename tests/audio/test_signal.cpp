/*
 * Synthesises receiver audio for tests from three parts: white Gaussian noise, keyed Morse tones
 * and steady carriers. The constructor sets the noise level from the SNR and designs a 255-tap
 * band-pass. Add turns each text into timed on-intervals, with optional jitter and fading paths,
 * and AddCarrier records fixed tones. Render then sums everything sample by sample, filters the
 * sum through a circular history and scales it to the set level. sample_ and each transmission's
 * Next cursor persist between Render calls, so consecutive calls continue the same signal and time
 * only moves forward. Add and Render draw from the same random_ engine, so for a given seed the
 * output depends on the order of calls.
 */
#include "tests/audio/test_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <sndfile.h>

#include "audio/morse.h"

namespace orvens::audio::testing {

namespace {

constexpr double kPi = std::numbers::pi;
// Each edge ramps from kEdge before to kEdge after its keyed time, 8 ms in all, and sits at half
// amplitude exactly at the keyed time.
constexpr double kEdge = 0.004;  // seconds of a key's rise and fall
// Twelve Doppler-shifted sinusoids are summed per faded transmission; Add draws two random angles
// for each of them.
constexpr int kPaths = 12;       // sinusoids of the fading model

}  // namespace

TestSignal::TestSignal(double rate, double snrDb, std::uint32_t seed) : rate_(rate), random_(seed)
{
    // The reference tone has amplitude 1, power 1/2; the noise's power in 2500 Hz is that over
    // the SNR, and white noise of variance s^2 puts s^2 * 2500 / (rate / 2) there.
    const double noiseInBand = 0.5 / std::pow(10.0, snrDb / 10);
    // Worked example at 8000 Hz and 10 dB: noiseInBand = 0.5 / 10 = 0.05, so sigma = sqrt(0.05 *
    // 4000 / 2500) = sqrt(0.08) ≈ 0.283.
    noiseSigma_ = std::sqrt(noiseInBand * (rate / 2) / 2500);
    // 300-2800 Hz: a windowed-sinc band-pass.
    const int taps = 255;
    bandPass_.resize(taps);
    for (int i = 0; i < taps; ++i) {
        const double m = i - (taps - 1) / 2.0;
        // Ideal low-pass impulse response with cutoff f in cycles per sample, 2f at the centre
        // where sin(x)/x would divide by zero; at rates of 5600 Hz or less the upper cutoff
        // 2800/rate reaches Nyquist.
        const auto lowPass = [m](double f) {
            return m == 0 ? 2 * f : std::sin(2 * kPi * f * m) / (kPi * m);
        };
        // Blackman window, zero at both ends, tapering the truncated sinc to reduce ripple.
        const double w = 0.42 - 0.5 * std::cos(2 * kPi * i / (taps - 1)) +
                         0.08 * std::cos(4 * kPi * i / (taps - 1));
        // The difference of two low-passes passes only 300 to 2800 Hz.
        bandPass_[static_cast<std::size_t>(i)] = (lowPass(2800 / rate) - lowPass(300 / rate)) * w;
    }
    // The history holds every sample twice, at pos and pos + n, so the last n samples always form
    // one contiguous block that Render can read without wrapping.
    history_.assign(bandPass_.size() * 2, 0.0);
}

double TestSignal::Add(const Keyed& keyed)
{
    Transmission t;
    t.Key = keyed;
    // Dot length in seconds from the standard 50-unit word: 20 WPM gives 0.06 s.
    const double unit = 1.2 / keyed.Wpm;
    std::uniform_real_distribution<double> stretch(1 - keyed.Jitter, 1 + keyed.Jitter);
    // Each call draws an independent stretch factor; with Jitter 0 no random number is drawn, so
    // the random stream stays the same as in a jitter-free run.
    const auto len = [&](double units) {
        return units * unit * (keyed.Jitter > 0 ? stretch(random_) : 1.0);
    };
    double at = keyed.Start;
    bool first = true;
    for (std::size_t i = 0; i < keyed.Text.size(); ++i) {
        // Cast through unsigned char so toupper never receives a negative value for bytes above
        // 127.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(keyed.Text[i])));
        if (c == ' ') {
            // Several spaces in a row each add 4 units.
            at += len(4);  // with the letter gap before it, 7 units
            continue;
        }
        const std::string_view code = CodeOf(c);
        // Characters without a code are skipped with no gap of their own, so "A#B" keys like "AB".
        if (code.empty())
            continue;
        // Letter gap only between letters: the first letter starts exactly at keyed.Start.
        if (!first)
            at += len(3);
        first = false;
        // Example "A" (".-") at 20 WPM: on 0 to 0.06 s, a 0.06 s gap, then on 0.12 to 0.30 s, so
        // Add returns Start + 0.30.
        for (std::size_t e = 0; e < code.size(); ++e) {
            if (e > 0)
                at += len(1);
            const double on = len(code[e] == '.' ? 1 : 3);
            t.On.push_back({at, at + on});
            at += on;
        }
    }
    // End is the end of the last element, with no trailing gap; Render adds kEdge to it for the
    // final fall.
    t.End = at;
    if (keyed.FadingHz > 0) {
        std::uniform_real_distribution<double> angle(0, 2 * kPi);
        for (int p = 0; p < kPaths; ++p) {
            // Doppler shift FadingHz times the cosine of a random arrival angle, so each path lies
            // within plus or minus FadingHz.
            t.Fading.push_back(keyed.FadingHz * std::cos(angle(random_)));
            t.FadingPhase.push_back(angle(random_));
        }
    }
    transmissions_.push_back(std::move(t));
    return at;
}

void TestSignal::AddCarrier(double hz, double powerDb)
{
    // Amplitude from decibels: 0 dB gives amplitude 1, the reference tone's level, and +6 dB about
    // 2.
    carriers_.emplace_back(hz, std::pow(10.0, powerDb / 20));
}

float TestSignal::Envelope(Transmission& t, double time) const
{
    // Next only moves forward, so later calls must not ask for an earlier time: intervals already
    // passed would read as silent.
    while (t.Next < t.On.size() && t.On[t.Next].Off + kEdge <= time)
        ++t.Next;
    if (t.Next >= t.On.size())
        return 0;
    const Interval& i = t.On[t.Next];
    // The gaps between intervals and the time before the first interval's rise give 0.
    if (time < i.On - kEdge || time > i.Off + kEdge)
        return 0;
    const auto ramp = [](double x) {
        // Raised cosine from 0 at x = -1 to 1 at x = 1; taking the lower of the rise and fall
        // ramps means an element shorter than 8 ms never reaches full amplitude.
        return x <= -1 ? 0.0 : x >= 1 ? 1.0 : 0.5 - 0.5 * std::cos(kPi * (x + 1) / 2);
    };
    return static_cast<float>(std::min(ramp((time - i.On) / kEdge), ramp((i.Off - time) / kEdge)));
}

void TestSignal::Render(std::span<float> out)
{
    // About -20 dBFS RMS: the noise in the band plus a tone keyed half of the time.
    const double noiseInBand = noiseSigma_ * noiseSigma_ * 2500 / (rate_ / 2);
    // The tone's power of 0.5, keyed half the time, gives 0.25. Example at 10 dB SNR and -20 dBFS:
    // scale = 0.1 / sqrt(0.05 + 0.25) ≈ 0.183. PowerDb, carriers and the filter's gain do not
    // enter the scale.
    const double scale = std::pow(10.0, levelDb_ / 20) / std::sqrt(noiseInBand + 0.25);
    const std::size_t n = bandPass_.size();
    for (float& y : out) {
        const double time = static_cast<double>(sample_) / rate_;
        double x = noiseSigma_ * gauss_(random_);
        for (Transmission& t : transmissions_) {
            // A cheap skip for transmissions not yet started or already over, before Envelope is
            // called.
            if (time < t.Key.Start - kEdge || time > t.End + kEdge)
                continue;
            const double e = Envelope(t, time);
            if (e == 0)
                continue;
            const double since = time - t.Key.Start;
            // Phase is the integral of the frequency Hz + Drift * since, so the drift produces a
            // linear chirp measured from Start.
            const double phase =
                2 * kPi * (t.Key.Hz * since + 0.5 * t.Key.DriftHzPerSecond * since * since);
            const double a = std::pow(10.0, t.Key.PowerDb / 20) * e;
            if (t.Fading.empty()) {
                x += a * std::cos(phase);
            } else {
                double re = 0, im = 0;
                for (std::size_t p = 0; p < t.Fading.size(); ++p) {
                    // Each path is a unit phasor turning at its Doppler frequency; re and im sum
                    // the complex gain of the channel.
                    const double q = 2 * kPi * t.Fading[p] * time + t.FadingPhase[p];
                    re += std::cos(q);
                    im += std::sin(q);
                }
                // Dividing by the square root of the path count keeps the mean fading power at 1;
                // with 12 paths g ≈ 0.289.
                const double g = std::sqrt(1.0 / static_cast<double>(t.Fading.size()));
                // Real part of (re + j im) times the tone's phasor: the tone scaled and rotated by
                // the fading gain.
                x += a * g * (re * std::cos(phase) - im * std::sin(phase));
            }
        }
        for (const auto& [hz, amplitude] : carriers_)
            x += amplitude * std::cos(2 * kPi * hz * time);
        history_[historyPos_] = history_[historyPos_ + n] = x;
        // Advancing after the write makes h[0] the oldest and h[n-1] the newest of the last n
        // samples; because the taps are symmetric, the dot product equals the convolution.
        historyPos_ = historyPos_ + 1 == n ? 0 : historyPos_ + 1;
        const double* h = history_.data() + historyPos_;
        double acc = 0;
        for (std::size_t i = 0; i < n; ++i)
            acc += h[i] * bandPass_[i];
        y = static_cast<float>(acc * scale);
        ++sample_;
    }
}

std::vector<float> TestSignal::Render(double seconds)
{
    // Truncated to whole samples, so 1.5 s at 8000 Hz gives 12000; rendering continues from the
    // current sample_, not from time 0.
    std::vector<float> out(static_cast<std::size_t>(seconds * rate_));
    Render(std::span<float>(out));
    return out;
}

std::string RandomFrame(const LayoutTable& table, std::mt19937_64& random)
{
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    static constexpr std::string_view kAny = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string frame;
    // Each character of the marker is narrowed to a single char.
    for (const char32_t c : table.Marker)
        frame += static_cast<char>(c);
    const auto pick = [&random](std::string_view from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    // Positions count from 1 and the marker fills 1 to Marker.size(). The inserted spaces take no
    // position, so the string is FrameLength characters plus up to four spaces, fewer when two
    // space positions coincide.
    for (int p = static_cast<int>(table.Marker.size()) + 1; p <= table.FrameLength; ++p) {
        if (p == static_cast<int>(table.Marker.size()) + 1 || p == table.TitleStartLength + 1 ||
            p == table.DesignationPosition || p == table.DataStart)
            frame += ' ';
        // Positions from DataStart on get hex digits; the positions before them get letters or
        // digits.
        frame += pick(p >= table.DataStart ? kHex : kAny);
    }
    return frame;
}

std::string RandomTraffic(std::size_t words, std::mt19937_64& random)
{
    static constexpr std::string_view kWords[] = {
        "CQ",  "DE",  "TEST",   "UR", "RST",   "599", "TU",  "73", "NAME", "QTH", "BERLIN",
        "RIG", "ANT", "DIPOLE", "WX", "SUNNY", "HW",  "CPY", "K",  "BK",   "GM",  "FB"};
    std::string text;
    // Zero words give an empty string; single spaces go only between words.
    for (std::size_t i = 0; i < words; ++i) {
        if (i)
            text += ' ';
        text +=
            kWords[std::uniform_int_distribution<std::size_t>(0, std::size(kWords) - 1)(random)];
    }
    return text;
}

bool WriteWav(const std::string& path, std::span<const float> samples, double rate, bool asFloat)
{
    SF_INFO info{};
    // A fractional rate is truncated, since WAV stores an integer sample rate.
    info.samplerate = static_cast<int>(rate);
    info.channels = 1;
    // For PCM_16, libsndfile scales floats in -1 to 1 to the 16-bit range; the float format stores
    // the values as given.
    info.format = SF_FORMAT_WAV | (asFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t n = static_cast<sf_count_t>(samples.size());
    const bool ok = sf_write_float(file, samples.data(), n) == n;
    // sf_close runs even after a short write, so the handle is always released; either failure
    // makes the result false.
    return sf_close(file) == 0 && ok;
}

}  // namespace orvens::audio::testing
