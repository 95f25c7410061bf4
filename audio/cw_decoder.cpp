#include "audio/cw_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <deque>
#include <mutex>
#include <numbers>

#include <fftw3.h>

#include "audio/frame_reading.h"

namespace orvens::audio {

namespace {

using Complex = std::complex<float>;

constexpr double kPi = std::numbers::pi;
// Seconds per baseband sample: a 30 WPM dit is 16 of them. At twice this, a fast sender's
// marks and gaps, found a tick or two late or early, cost him 2 dB or more.
constexpr double kTick = 0.0025;
constexpr double kLookback = 3.0;     // seconds a new tone is decoded from before it was found
constexpr double kHistory = 90.0;     // seconds of baseband a tone keeps; a longer line is cut
constexpr double kLevelWindow = 2.0;  // seconds over which the key-down and noise levels are taken
// The levels' quantiles are taken from a sample every this many ticks, refreshed every
// kLevelRefresh ticks: finer would cost much and tell nothing new.
constexpr int kLevelStride = 2;
constexpr int kLevelRefresh = 16;
// The tone's frequency is followed from the turn of its phase between sums of this many ticks.
constexpr int kAfcTicks = 2;
constexpr double kCutFrameWait = 0.75;  // seconds of silence that end a frame cut short
constexpr double kMinDit = 0.030;     // 40 WPM
constexpr double kMaxDit = 0.150;     // 8 WPM
// A tone heard with a slower filter is heard once more with one for 40 WPM after this many
// marks; a speed it learns above 27 WPM then counts.
constexpr std::size_t kFastTrialMarks = 12;
constexpr double kFastDit = 0.030;
constexpr double kFastLearnt = 0.045;
// How much less likely (natural log) a join or split of characters may be than the reading as
// heard, when the frame's count asks for one.
constexpr double kRepairMargin = 4.0;
// How far a keyed element or gap strays from its length (1, 3 or 1 dits), as a fraction of
// it: a reading that needs a dah cut short by a dip, or a blip taken for a dit, pays for it.
constexpr double kLengthSpread = 0.25;
// The best path through a character's elements overstates how sure its reading is; its
// log-likelihoods are flattened by this much before they become a character's likelihoods.
constexpr double kReadingTemperature = 4.0;
// Marks of one character whose key-down powers differ by more than this were keyed through a
// fade: each element is read against the level of the marks beside it, not the character's.
constexpr double kFadeWithin = 0.3;
// The least key-down level an element is read against, over the key's usual one.
constexpr double kLowestLevel = 0.15;
// Characters heard beyond a frame's count are joined back, up to this many into one, over at
// most this many characters.
constexpr std::size_t kRegroupJoin = 3;
constexpr std::size_t kRegroupMost = 120;
// A frame heard with at most this many characters too many waits for the silence after it; a
// line with no marker to be heard, at most this many more than a frame holds, is tried as one.
constexpr std::size_t kRegroupWait = 4;
constexpr std::size_t kRegroupExtra = 8;
// What a marker's letter heard as another costs, in log-likelihood.
constexpr double kRegroupMiss = 3.0;
// The key's thresholds below the last marks' level: steady, and through fading, where the
// next mark may come much weaker than the last. Between marks that level falls away over
// this many dits, steady or fading.
constexpr double kSteadyHigh = 0.5, kSteadyLow = 0.38, kSteadyFall = 10;
constexpr double kFadingHigh = 0.36, kFadingLow = 0.27, kFadingFall = 3;
// The last marks' peaks, their upper fifth over their lower one (above the floor): from the
// first to the second of these, the thresholds move from steady to fading.
constexpr std::size_t kPeaksKept = 16;
constexpr double kSteadySpread = 1.2, kFadingSpread = 1.6;

// log I0(x): the likelihood of an envelope under a tone of unknown phase.
double LogBesselI0(double x)
{
    if (x < 3.75) {
        const double t = x * x / 4;
        return std::log1p(t + t * t / 4 + t * t * t / 36 + t * t * t * t / 576);
    }
    return x - 0.5 * std::log(2 * kPi * x) + std::log1p(1 / (8 * x));
}

// Plans are made under one lock: FFTW's planner is not thread-safe.
std::mutex& PlannerLock()
{
    static std::mutex lock;
    return lock;
}

// Low-pass and keep every D-th sample, so that the band up to 2800 Hz is kept at 8 kHz or so.
class Decimator {
public:
    explicit Decimator(double rate)
    {
        factor_ = std::max(1, static_cast<int>(rate / 8000));
        outRate_ = rate / factor_;
        if (factor_ == 1)
            return;
        const int taps = 16 * factor_ + 1;
        const double cutoff = std::min(3200.0, 0.42 * outRate_) / rate;
        taps_.resize(static_cast<std::size_t>(taps));
        double sum = 0;
        for (int i = 0; i < taps; ++i) {
            const double m = i - (taps - 1) / 2.0;
            const double sinc = m == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * m) / (kPi * m);
            const double w = 0.42 - 0.5 * std::cos(2 * kPi * i / (taps - 1)) +
                             0.08 * std::cos(4 * kPi * i / (taps - 1));
            taps_[static_cast<std::size_t>(i)] = static_cast<float>(sinc * w);
            sum += sinc * w;
        }
        for (float& t : taps_)
            t = static_cast<float>(t / sum);
        history_.assign(taps_.size() * 2, 0.0f);
    }
    double OutRate() const { return outRate_; }

    // Calls `out` with each decimated sample.
    template <class Out>
    void Push(float x, Out&& out)
    {
        if (factor_ == 1) {
            out(x);
            return;
        }
        const std::size_t n = taps_.size();
        history_[pos_] = history_[pos_ + n] = x;
        pos_ = pos_ + 1 == n ? 0 : pos_ + 1;
        if (++phase_ < factor_)
            return;
        phase_ = 0;
        const float* h = history_.data() + pos_;  // oldest first
        float acc = 0;
        for (std::size_t i = 0; i < n; ++i)
            acc += h[i] * taps_[i];
        out(acc);
    }

private:
    int factor_ = 1;
    double outRate_ = 0;
    std::vector<float> taps_;
    std::vector<float> history_;
    std::size_t pos_ = 0;
    int phase_ = 0;
};

// The Morse codes as a tree: from the root, a dit or a dah leads on; a node may end a symbol.
struct MorseTree {
    struct Node {
        int Symbol = -1;
        std::array<std::size_t, 2> Next{};  // dit, dah; 0 for none
    };
    std::vector<Node> Nodes;
    std::size_t Depth = 0;
};

const MorseTree& Tree()
{
    static const MorseTree tree = [] {
        MorseTree t;
        t.Nodes.emplace_back();
        for (std::size_t s = 0; s < kSymbolCount; ++s) {
            std::size_t at = 0;
            for (const char e : kMorse[s].Code) {
                const int i = e == '.' ? 0 : 1;
                if (t.Nodes[at].Next[static_cast<std::size_t>(i)] == 0) {
                    t.Nodes[at].Next[static_cast<std::size_t>(i)] = t.Nodes.size();
                    t.Nodes.emplace_back();
                }
                at = t.Nodes[at].Next[static_cast<std::size_t>(i)];
            }
            t.Nodes[at].Symbol = static_cast<int>(s);
            t.Depth = std::max(t.Depth, kMorse[s].Code.size());
        }
        return t;
    }();
    return tree;
}

struct Mark {
    std::int64_t Start;  // baseband samples
    std::int64_t End;
    double Dit;  // the dit the key's filter was made for when it was found
};

struct CharacterMarks {
    std::size_t First;  // into the line's marks
    std::size_t Last;
    HeardCharacter Heard;
    double Dit;        // the dit it was read with
    double Score = 0;  // log-likelihood of its likeliest reading against silence
};

}  // namespace

// One tone: mixed to baseband, its key found, its characters read and gathered into lines.
class Tone {
public:
    Tone(double rate, double hz, std::int64_t firstSample, std::uint64_t id, double dit = 0.060)
        : rate_(rate), hz_(hz), id_(id), dit_(std::clamp(dit, kMinDit, kMaxDit) / kTick)
    {
        perTick_ = std::max(1, static_cast<int>(std::lround(rate * kTick)));
        tickSeconds_ = perTick_ / rate;
        invTick_ = 1.0f / static_cast<float>(perTick_);
        tick_ = historyStart_ = firstSample / perTick_;
        SetStep();
    }

    double Hz() const { return hz_; }
    std::uint64_t Id() const { return id_; }
    // Moves to a tone nearby that the spectrum shows stronger (a jump the drift follower missed).
    void Retune(double hz)
    {
        hz_ = hz;
        SetStep();
    }
    // The band's noise, per sample: what the baseband holds of it follows, fades or not.
    void SetNoise(double variance) { noiseFloor_ = perTick_ * variance; }
    double Dit() const { return dit_ * tickSeconds_; }
    bool SpeedLearnt() const { return recent_.size() >= 6; }
    bool WantsRestart() const { return restart_; }
    // Whether a hearing with a filter made for a fast sender is worth a try: the marks so far
    // were found with a slower one, and nothing has been written yet.
    bool WantsFastTrial() const
    {
        return !learnt_ && !fastTried_ && linesSent_ == 0 && marksSeen_ >= kFastTrialMarks &&
               dit_ * tickSeconds_ > kFastDit;
    }
    void FastTried() { fastTried_ = true; }
    std::int64_t FirstTick() const { return historyStart_; }
    int PerTick() const { return perTick_; }
    // Hears again the baseband another tone has kept, as if from its start.
    template <class Emit>
    void Replay(const Tone& other, Emit&& emit)
    {
        learnt_ = true;  // once is enough
        for (const Complex z : other.history_)
            Tick(z, emit);
        Retune(other.hz_);
    }
    double LastMarkTime() const { return static_cast<double>(lastMarkEnd_) * tickSeconds_; }
    std::size_t CharactersHeard() const { return charactersHeard_; }
    // As it was at the last mark's end: the levels drift while nothing is keyed, and a silent
    // input (an idle sink's monitor) takes the noise to nothing.
    double MarkSnrDb() const { return markSnrDb_; }
    double SnrDb() const
    {
        if (noise_ <= 0 || signal_ <= 0)
            return -99;
        return 10 * std::log10(2 * signal_ * rate_ / (perTick_ * noise_ * 5000));
    }

    template <class Emit>
    void Sample(float x, Emit&& emit)
    {
        // Each baseband sample weighs two ticks of sound in a triangle, rising over the one
        // before and falling over its own: a tone 150 Hz away leaks a tenth as much as through
        // a plain sum.
        const Complex mixed(static_cast<float>(x * phasor_.real()),
                            static_cast<float>(-x * phasor_.imag()));
        const float rise = (static_cast<float>(inDump_) + 0.5f) * invTick_;
        rising_ += rise * mixed;
        falling_ += (1 - rise) * mixed;
        phasor_ *= step_;
        if (++inDump_ < perTick_)
            return;
        // Keep the oscillator on the unit circle.
        // (one Newton step: it strays by rounding only, and hypot is slow)
        phasor_ *= 0.5f * (3.0f - std::norm(phasor_));
        Tick(risen_ + falling_, emit);
        risen_ = rising_;
        rising_ = falling_ = {};
        inDump_ = 0;
    }

    template <class Emit>
    void Finish(Emit&& emit)
    {
        if (keyDown_)
            EndMark(tick_, emit);
        CloseCharacter(emit);
        EndLine(emit);
    }

private:
    void SetStep()
    {
        const double w = 2 * kPi * hz_ / rate_;
        step_ = {std::cos(w), std::sin(w)};
    }

    Complex At(std::int64_t tick) const
    {
        const std::int64_t i = tick - historyStart_;
        return i >= 0 && i < static_cast<std::int64_t>(history_.size())
                   ? history_[static_cast<std::size_t>(i)]
                   : Complex();
    }

    template <class Emit>
    void Tick(Complex z, Emit& emit)
    {
        history_.push_back(z);
        if (history_.size() > static_cast<std::size_t>(kHistory / kTick)) {
            history_.pop_front();
            ++historyStart_;
        }
        // Matched to a dit: the sum of the last K baseband samples.
        const int k = FilterLength();
        matched_ += z;
        const std::int64_t old = tick_ - k;
        if (old >= historyStart_)
            matched_ -= At(old);
        if (++refresh_ >= 256) {  // rounding would creep in otherwise
            refresh_ = 0;
            matched_ = {};
            for (std::int64_t t = std::max(historyStart_, tick_ - k + 1); t <= tick_; ++t)
                matched_ += At(t);
        }
        const double m = std::sqrt(std::norm(matched_)) / k;
        // The sample in the middle of the filter's window is the one its level speaks for.
        const double power = std::norm(At(tick_ - k / 2));

        if (tick_ % kLevelStride == 0) {
            levels_.push_back(static_cast<float>(m));
            if (levels_.size() > static_cast<std::size_t>(kLevelWindow / kTick / kLevelStride))
                levels_.pop_front();
        }
        if (tick_ % kLevelRefresh == 0 || !levelsKnown_)
            UpdateLevels();

        // The noise and key-down powers of one baseband sample, followed through fading.
        if (m < low_)
            noise_ += (noiseKnown_ ? 0.005 : 0.05) * (power - noise_), noiseKnown_ = true;
        else if (m > high_)
            keyPower_ += 0.015 * (power - keyPower_);
        if (noiseFloor_ > 0)
            noise_ = noiseFloor_;
        signal_ = std::max(keyPower_ - noise_, 0.05 * noise_);

        const double noiseM = std::sqrt(noise_ / k);
        if (keyDown_)
            markPeak_ = std::max(markPeak_, m);
        // The quantiles of the last seconds lag behind a fade: the level of the last marks,
        // which fades with them, may lower the thresholds.
        double high = high_, low = low_;
        if (markLevel_ > 0) {
            // A mark stronger than the last ones: its end is judged against its own level.
            markLevel_ = keyDown_ ? std::max(markLevel_, markPeak_) : markLevel_ * levelDecay_;
            const double span = markLevel_ - floor_;
            high = std::min(high, floor_ + std::lerp(kSteadyHigh, kFadingHigh, fading_) * span);
            low = std::min(low, floor_ + std::lerp(kSteadyLow, kFadingLow, fading_) * span);
        }
        const bool above =
            keyDown_ ? m > std::max(low, 2.0 * noiseM) : m > std::max(high, 2.6 * noiseM);
        // The frequency follows the tone while the key is down. Over single ticks, a weak
        // tone's phase would drown in its noise.
        pair_ += z;
        if (tick_ % kAfcTicks == kAfcTicks - 1) {
            if (above && keyDown_) {
                afc_ += pair_ * std::conj(previous_);
                if (++afcCount_ >= 40) {
                    const double offset = std::arg(afc_) / (2 * kPi * kAfcTicks * tickSeconds_);
                    hz_ += std::clamp(0.5 * offset, -15.0, 15.0);
                    SetStep();
                    afc_ = {};
                    afcCount_ = 0;
                }
            }
            previous_ = pair_;
            pair_ = {};
        }

        // A change counts once it has lasted a third of a dit; it happened when it began.
        const std::int64_t delay = k / 2;
        if (above != keyDown_) {
            if (pendingSince_ < 0)
                pendingSince_ = tick_;
            if (tick_ - pendingSince_ + 1 >= std::max<std::int64_t>(1, std::lround(dit_ * 0.3))) {
                keyDown_ = above;
                if (keyDown_) {
                    markStart_ = pendingSince_ - delay;
                    markPeak_ = m;
                } else {
                    markLevel_ = markPeak_ > markLevel_
                                     ? markPeak_
                                     : markLevel_ + 0.5 * (markPeak_ - markLevel_);
                    LearnFading(markPeak_);
                    levelDecay_ =
                        std::exp(-1 / (std::lerp(kSteadyFall, kFadingFall, fading_) * dit_));
                    EndMark(pendingSince_ - delay, emit);
                }
                pendingSince_ = -1;
            }
        } else {
            pendingSince_ = -1;
        }
        if (!keyDown_ && pendingSince_ < 0)
            Silence(tick_ - delay, emit);
        ++tick_;
    }

    // How far the marks' peaks have strayed from each other of late: 0 steady, 1 fading.
    void LearnFading(double peak)
    {
        peaks_.push_back(peak);
        if (peaks_.size() > kPeaksKept)
            peaks_.pop_front();
        if (peaks_.size() < kPeaksKept / 2)
            return;
        sortedPeaks_.assign(peaks_.begin(), peaks_.end());
        std::sort(sortedPeaks_.begin(), sortedPeaks_.end());
        const std::size_t n = sortedPeaks_.size();
        const double weak = sortedPeaks_[n / 5] - floor_;
        const double strong = sortedPeaks_[n * 4 / 5] - floor_;
        const double spread = weak > 0 ? strong / weak : kFadingSpread;
        fading_ = std::clamp((spread - kSteadySpread) / (kFadingSpread - kSteadySpread), 0.0, 1.0);
    }

    int FilterLength() const { return std::max(1, static_cast<int>(std::lround(dit_ * 0.8))); }

    void UpdateLevels()
    {
        sorted_.assign(levels_.begin(), levels_.end());
        if (sorted_.size() < 20)
            return;
        // The second quantile lies above the first: it is looked for among those only.
        const auto index = [this](double q) {
            return static_cast<long>(q * static_cast<double>(sorted_.size() - 1));
        };
        const auto low = sorted_.begin() + index(0.2);
        std::nth_element(sorted_.begin(), low, sorted_.end());
        const double floor = *low;
        floor_ = floor;
        const auto high = sorted_.begin() + index(0.92);
        std::nth_element(low + 1, high, sorted_.end());
        const double peak = *high;
        high_ = floor + 0.55 * (peak - floor);
        low_ = floor + 0.42 * (peak - floor);
        if (!levelsKnown_) {
            const int k = FilterLength();
            noise_ = floor * floor * k;
            keyPower_ = peak * peak;
            levelsKnown_ = true;
        }
    }

    template <class Emit>
    void EndMark(std::int64_t end, Emit& emit)
    {
        if (end <= markStart_)
            return;
        if (!marks_.empty() && markStart_ <= marks_.back().End)
            markStart_ = marks_.back().End + 1;
        if (end <= markStart_)
            return;
        // A gap long enough to end a character ends the one before this mark.
        if (!marks_.empty() && open_ < marks_.size() &&
            static_cast<double>(markStart_ - marks_.back().End) >= 2 * dit_)
            CloseCharacter(emit);
        if (!marks_.empty() && open_ == marks_.size() &&
            static_cast<double>(markStart_ - marks_.back().End) >= 5 * dit_)
            wordBefore_ = true;
        marks_.push_back({markStart_, end, dit_});
        ++marksSeen_;
        lastMarkEnd_ = end;
        markSnrDb_ = SnrDb();
        LearnSpeed(static_cast<double>(end - markStart_));
        if (marks_.size() >= 2)
            LearnPeriod(static_cast<double>(markStart_ - marks_[marks_.size() - 2].Start));
        // The time from one mark's start to the next one's is a dit or dah and a gap, two or
        // four dits, whatever the threshold does to the marks' ends.
        if (marks_.size() >= 2 && open_ < marks_.size() - 1) {
            const Mark& a = marks_[marks_.size() - 2];
            const double period = static_cast<double>(markStart_ - a.Start) / dit_;
            const double units = period >= 1.5 && period <= 2.6   ? 2
                                 : period >= 3.4 && period <= 4.8 ? 4
                                                                  : 0;
            if (units > 0) {
                dit_ += 0.08 * (static_cast<double>(markStart_ - a.Start) / units - dit_);
                dit_ = std::clamp(dit_, kMinDit / kTick, kMaxDit / kTick);
            }
        }
    }

    template <class Emit>
    void Silence(std::int64_t now, Emit& emit)
    {
        if (marks_.empty())
            return;
        const double gap = static_cast<double>(now - marks_.back().End);
        if (open_ < marks_.size() && gap >= 2 * dit_)
            CloseCharacter(emit);
        // A frame may end at a word gap: a character of its own would have come by now, and
        // a record waits no longer than that.
        if (gap >= 5 * dit_ && quietChecked_ != marks_.back().End && !characters_.empty()) {
            quietChecked_ = marks_.back().End;
            CheckFrame(emit, true);
            if (marks_.empty())
                return;
        }
        // A frame cut short (the sender stopped, or a fade took its end) waits no longer than
        // a pause within a frame could last: its record comes within a second or so.
        if (gap >= std::max(kCutFrameWait / kTick, 9 * dit_) && cutChecked_ != marks_.back().End &&
            !characters_.empty()) {
            cutChecked_ = marks_.back().End;
            if (!FrameCandidates(Heard()).empty()) {
                EndLine(emit);
                return;
            }
        }
        if (gap >= std::max(2.5 / kTick, 20 * dit_))
            EndLine(emit);
        else if (!characters_.empty() &&
                 static_cast<double>(now - marks_.front().Start) * kTick > kHistory - 10)
            EndLine(emit);  // endless traffic: the history would not hold its start
    }

    // The dit from the last marks: the short and the long ones, told apart where the lengths
    // jump most. Each side holds a fair share of them: a few scraps of a mark broken by a
    // fade, taken for the dits, would halve the speed.
    void LearnSpeed(double length)
    {
        recent_.push_back(length);
        if (recent_.size() > 24)
            recent_.pop_front();
        if (recent_.size() < 6)
            return;
        std::vector<double> l(recent_.begin(), recent_.end());
        std::sort(l.begin(), l.end());
        std::size_t split = 0;
        double jump = 0;
        const std::size_t share = std::max<std::size_t>(2, l.size() / 5);
        for (std::size_t i = share; i + share <= l.size(); ++i) {
            const double r = l[i] / std::max(l[i - 1], 1.0);
            if (r > jump)
                jump = r, split = i;
        }
        if (jump < 1.6)
            return;
        double shortSum = 0, longSum = 0;
        for (std::size_t i = 0; i < l.size(); ++i)
            (i < split ? shortSum : longSum) += l[i];
        const double shortMean = shortSum / static_cast<double>(split);
        const double longMean = longSum / static_cast<double>(l.size() - split);
        const double ratio = longMean / shortMean;
        if (ratio < 2 || ratio > 4.5)
            return;
        // Only a clear change of speed: the periods between marks refine it.
        const double estimate = (shortSum + longSum / 3) / static_cast<double>(l.size());
        if (std::abs(estimate - dit_) > 0.25 * dit_)
            dit_ += 0.5 * (estimate - dit_);
        // A speed far from the one assumed, learnt before anything was written: the marks so
        // far were found with a filter made for another speed; better hear them again, once.
        // Unless the periods between the marks say otherwise.
        const std::optional<double> periodDit = PeriodDit();
        restart_ =
            restart_ ||
            (!learnt_ && linesSent_ == 0 && std::abs(dit_ - assumedDit_) > 0.25 * assumedDit_ &&
             periods_.size() >= 12 && (!periodDit || std::abs(*periodDit - dit_) < 0.25 * dit_));
        dit_ = std::clamp(dit_, kMinDit / kTick, kMaxDit / kTick);
    }

    // A filter made for a speed far too slow runs a fast sender's marks together and breaks
    // their lengths, but not the time from one mark's start to the next: a dit and its gap,
    // two dits, is the shortest that recurs, and a dah and its gap, twice that, comes too.
    // Before anything was written, a speed far from the one assumed is heard again from the
    // start, once.
    void LearnPeriod(double period)
    {
        if (learnt_ || linesSent_ > 0 || period > 12 * dit_)
            return;
        periods_.push_back(period);
        if (periods_.size() > 24)
            periods_.pop_front();
        const std::optional<double> dit = PeriodDit();
        // Only a strong tone's: noise makes marks, and times between them, of its own.
        if (dit && SnrDb() >= 6 && std::abs(*dit - assumedDit_) > 0.2 * assumedDit_) {
            dit_ = *dit;
            restart_ = true;
        }
    }

    std::optional<double> PeriodDit() const
    {
        if (periods_.size() < 12)
            return std::nullopt;
        std::vector<double> p(periods_.begin(), periods_.end());
        std::sort(p.begin(), p.end());
        const double shortest = p[p.size() * 15 / 100];
        std::size_t two = 0, four = 0;
        double sum = 0;
        for (const double x : p) {
            if (x >= 0.75 * shortest && x <= 1.3 * shortest)
                ++two, sum += x;
            else if (x >= 1.6 * shortest && x <= 2.6 * shortest)
                ++four;
        }
        if (two * 5 < p.size() || four * 5 < p.size())
            return std::nullopt;
        return std::clamp(sum / static_cast<double>(two) / 2, kMinDit / kTick, kMaxDit / kTick);
    }

    // Every symbol's likelihood for the marks first..last, from the baseband itself: each
    // symbol's elements are laid over the samples where they fit best (dits, dahs and gaps
    // within their lengths), scored by the likelihood of a key-down envelope against noise.
    HeardCharacter Read(std::size_t first, std::size_t last, bool wordBefore,
                        double* bestScore = nullptr,
                        std::array<double, kSymbolCount>* scores = nullptr,
                        bool lineLevels = false) const
    {
        HeardCharacter heard;
        heard.WordBefore = wordBefore;
        heard.Time = static_cast<double>(marks_[first].Start) * tickSeconds_;
        const int g = std::max(1, static_cast<int>(std::lround(dit_ / 4)));
        const double u = dit_ / g;  // cells per dit
        std::int64_t from = marks_[first].Start - 2 * g;
        std::int64_t to = marks_[last].End + 2 * g;
        // Pieces of one line weighed against each other share no sample: each reaches only
        // halfway to the marks beside it.
        if (lineLevels && first > 0)
            from = std::max(from, (marks_[first - 1].End + marks_[first].Start + 1) / 2);
        if (lineLevels && last + 1 < marks_.size())
            to = std::min(to, (marks_[last].End + marks_[last + 1].Start) / 2);
        const int cells = static_cast<int>((to - from + g - 1) / g);
        // The key-down level of this character itself, from its marks: a fade lowers it.
        double energy = 0, length = 0, weakest = 1e300, strongest = 0;
        markCentres_.clear();
        markLevels_.clear();
        for (std::size_t m = first; m <= last; ++m) {
            Complex z;
            for (std::int64_t t = marks_[m].Start; t < marks_[m].End; ++t)
                z += At(t);
            const double n = static_cast<double>(marks_[m].End - marks_[m].Start);
            const double power = std::max(std::norm(z) / n - noise_, 0.0);
            energy += power;
            length += n;
            weakest = std::min(weakest, power / n);
            strongest = std::max(strongest, power / n);
            if (!lineLevels) {
                markCentres_.push_back(static_cast<double>(marks_[m].Start + marks_[m].End) / 2);
                markLevels_.push_back(std::sqrt(power / n));
            }
        }
        // Pieces of one line weighed against each other are read against the same levels:
        // those of the marks about them, whichever piece they fall in.
        if (lineLevels) {
            const std::size_t lo = first >= 3 ? first - 3 : 0;
            const std::size_t hi = std::min(marks_.size(), last + 4);
            for (std::size_t m = lo; m < hi; ++m) {
                Complex z;
                for (std::int64_t t = marks_[m].Start; t < marks_[m].End; ++t)
                    z += At(t);
                const double n = static_cast<double>(marks_[m].End - marks_[m].Start);
                markCentres_.push_back(static_cast<double>(marks_[m].Start + marks_[m].End) / 2);
                markLevels_.push_back(std::sqrt(std::max(std::norm(z) / n - noise_, 0.0) / n));
            }
        }
        const double level = length > 0 ? std::sqrt(energy / length) : std::sqrt(signal_);
        // A fade within the character, or one that has taken it well below the key's usual
        // level, may have taken an element with it: whatever it reads as, it is not sure.
        if (weakest < 0.3 * strongest || weakest < 0.2 * signal_)
            heard.Cap = 0.9f;
        // Marks found with a filter made for another speed may have run together or broken.
        for (std::size_t m = first; m <= last; ++m) {
            if (std::abs(marks_[m].Dit - dit_) > 0.2 * dit_)
                heard.Cap = std::min(heard.Cap, 0.9f);
        }
        const double sigma2 = g * std::max(noise_, 1e-30);
        // Within a dit the key's phase holds: runs are summed coherently a dit at a time.
        std::vector<Complex> sum(static_cast<std::size_t>(cells) + 1);
        for (int c = 0; c < cells; ++c) {
            Complex z;
            for (int i = 0; i < g; ++i)
                z += At(from + c * g + i);
            sum[static_cast<std::size_t>(c) + 1] = sum[static_cast<std::size_t>(c)] + z;
        }
        const int chunk = std::max(1, static_cast<int>(std::lround(u)));
        // The key-down level where each element lies: through a fade, the levels of the marks
        // either side of it, drawn straight between their middles.
        const double lowest = kLowestLevel * std::sqrt(signal_);
        const double highest = 1.5 * std::sqrt(signal_);
        const bool fading = lineLevels || weakest < kFadeWithin * strongest;
        localLevel_.resize(static_cast<std::size_t>(cells) + 1);
        std::size_t next = 0;  // the first mark whose middle lies beyond this cell
        for (int c = 0; c <= cells; ++c) {
            double here = level;
            if (fading) {
                const double t = static_cast<double>(from) + (c + 0.5) * g;
                while (next < markCentres_.size() && markCentres_[next] < t)
                    ++next;
                if (next == 0)
                    here = markLevels_.front();
                else if (next == markCentres_.size())
                    here = markLevels_.back();
                else
                    here =
                        markLevels_[next - 1] + (t - markCentres_[next - 1]) /
                                                    (markCentres_[next] - markCentres_[next - 1]) *
                                                    (markLevels_[next] - markLevels_[next - 1]);
            }
            localLevel_[static_cast<std::size_t>(c)] = g * std::clamp(here, lowest, highest);
        }
        const int ditMin = std::max(1, static_cast<int>(std::floor(0.4 * u)));
        const int ditMax = std::max(ditMin, static_cast<int>(std::ceil(1.9 * u)));
        const int dahMin = std::max(ditMax + 1, static_cast<int>(std::floor(2.0 * u)));
        const int dahMax = std::max(dahMin, static_cast<int>(std::ceil(4.6 * u)));
        const int gapMin = ditMin;
        const int gapMax = std::max(gapMin, static_cast<int>(std::ceil(2.2 * u)));
        const int heardMarks = static_cast<int>(last - first + 1);
        // Log-prior of each length in cells, for a dit, a dah and a gap within a character.
        const auto stray = [u](int cells, double units) {
            const double x = (cells - units * u) / (kLengthSpread * units * u);
            return -0.5 * x * x;
        };
        const auto lengths = static_cast<std::size_t>(dahMax) + 1;
        lengthPrior_.resize(3 * lengths);
        for (std::size_t d = 0; d < lengths; ++d) {
            lengthPrior_[d] = stray(static_cast<int>(d), 1);
            lengthPrior_[lengths + d] = stray(static_cast<int>(d), 3);
            lengthPrior_[2 * lengths + d] = stray(static_cast<int>(d), 1);
        }
        const auto lengthPrior = [&](int kind, int cells) {
            return lengthPrior_[static_cast<std::size_t>(kind) * lengths +
                                static_cast<std::size_t>(cells)];
        };

        // The likelihood of a key-down run, for every start and length a dit or dah may take:
        // the symbols below all lay their elements over these same runs.
        const auto stride = static_cast<std::size_t>(dahMax) + 1;
        runs_.assign(static_cast<std::size_t>(cells + 1) * stride, 0.0);
        for (int begin = 0; begin < cells; ++begin) {
            double llr = 0;
            for (int at = begin; at < cells && at - begin < dahMax; at += chunk) {
                const int stop = std::min(cells, at + chunk);
                const double length = stop - at;
                const double r = std::sqrt(std::norm(sum[static_cast<std::size_t>(stop)] -
                                                     sum[static_cast<std::size_t>(at)]));
                const double a = localLevel_[static_cast<std::size_t>(at)];
                const double amplitude = length * a;
                const double noise = length * sigma2;
                const double whole =
                    llr + LogBesselI0(2 * amplitude * r / noise) - amplitude * amplitude / noise;
                // A run ending inside this chunk is scored with the chunk cut where it ends.
                for (int end = at + 1; end < stop && end - begin <= dahMax; ++end) {
                    const double part = end - at;
                    const double rp = std::sqrt(std::norm(sum[static_cast<std::size_t>(end)] -
                                                          sum[static_cast<std::size_t>(at)]));
                    runs_[static_cast<std::size_t>(begin) * stride +
                          static_cast<std::size_t>(end - begin)] =
                        llr + LogBesselI0(2 * part * a * rp / (part * sigma2)) -
                        part * a * a / sigma2;
                }
                if (stop - begin <= dahMax)
                    runs_[static_cast<std::size_t>(begin) * stride +
                          static_cast<std::size_t>(stop - begin)] = whole;
                llr = whole;
            }
        }
        const auto run = [&](int begin, int end) {
            return runs_[static_cast<std::size_t>(begin) * stride +
                         static_cast<std::size_t>(end - begin)];
        };

        constexpr double kNone = -1e300;
        std::array<double, kSymbolCount> score{};
        score.fill(kNone);
        double best = kNone;
        // Symbols that share the start of their code share the work for it: a walk over the
        // codes' tree, one row of best scores per depth (after the element, before a gap).
        const MorseTree& tree = Tree();
        const auto width = static_cast<std::size_t>(cells) + 1;
        rows_.assign(width * (tree.Depth + 1), kNone);
        std::fill(rows_.begin(), rows_.begin() + static_cast<long>(width),
                  0.0);  // any lead of silence
        gaps_.assign(width * (tree.Depth + 1), kNone);
        const auto walk = [&](const auto& self, std::size_t node, std::size_t depth) -> void {
            const double* prev = rows_.data() + depth * width;
            if (const int s = tree.Nodes[node].Symbol; s >= 0 && depth > 0) {
                double v = *std::max_element(prev, prev + width);  // any tail of silence
                // Letters and digits are what beacons and operators send most.
                const char letter = kMorse[static_cast<std::size_t>(s)].Letter;
                if (letter < '0' || (letter > '9' && letter < 'A'))
                    v -= 2;
                if (std::abs(static_cast<int>(depth) - heardMarks) <= 2) {
                    score[static_cast<std::size_t>(s)] = v;
                    best = std::max(best, v);
                }
            }
            if (depth >= tree.Depth || static_cast<int>(depth) - heardMarks >= 2)
                return;
            const double* from = prev;
            if (depth > 0) {
                double* gap = gaps_.data() + depth * width;
                for (int p = 0; p <= cells; ++p) {
                    double v = kNone;
                    for (int d = gapMin; d <= gapMax && d <= p; ++d)
                        v = std::max(v, prev[p - d] + lengthPrior(2, d));
                    gap[p] = v;
                }
                from = gap;
            }
            for (int e = 0; e < 2; ++e) {
                const std::size_t child = tree.Nodes[node].Next[e];
                if (child == 0)
                    continue;
                const int lo = e == 0 ? ditMin : dahMin;
                const int hi = e == 0 ? ditMax : dahMax;
                double* next = rows_.data() + (depth + 1) * width;
                std::fill(next, next + width, kNone);
                for (int p = lo; p <= cells; ++p) {
                    double v = kNone;
                    for (int d = lo; d <= hi && d <= p; ++d) {
                        const double before = from[p - d];
                        if (before > kNone)
                            v = std::max(v, before + run(p - d, p) + lengthPrior(e, d));
                    }
                    next[p] = v;
                }
                self(self, child, depth + 1);
            }
        };
        walk(walk, 0, 0);
        double total = 0;
        for (std::size_t s = 0; s < kSymbolCount; ++s) {
            const double p =
                score[s] > kNone ? std::exp((score[s] - best) / kReadingTemperature) : 0.0;
            heard.Likelihood[s] = static_cast<float>(p);
            total += p;
        }
        for (float& p : heard.Likelihood)
            p = static_cast<float>(p / total);
        if (bestScore)
            *bestScore = best;
        if (scores)
            *scores = score;
        return heard;
    }

    template <class Emit>
    void CloseCharacter(Emit& emit)
    {
        if (open_ >= marks_.size())
            return;
        CharacterMarks c{open_, marks_.size() - 1, {}, dit_};
        c.Heard = Read(c.First, c.Last, wordBefore_, &c.Score);
        wordBefore_ = false;
        open_ = marks_.size();
        characters_.push_back(c);
        ++charactersHeard_;
        CheckFrame(emit);
    }

    // Read again with the speed learnt since, when it has changed much.
    void Reread()
    {
        if (characters_.empty() || std::abs(characters_.front().Dit - dit_) < 0.15 * dit_)
            return;
        std::vector<CharacterMarks> again;
        std::size_t first = characters_.front().First;
        const std::size_t end = open_;
        bool word = characters_.front().Heard.WordBefore;
        for (std::size_t i = first + 1; i <= end; ++i) {
            const double gap =
                i < end ? static_cast<double>(marks_[i].Start - marks_[i - 1].End) : 1e9;
            if (gap < 2 * dit_)
                continue;
            again.push_back({first, i - 1, Read(first, i - 1, word), dit_});
            word = gap >= 5 * dit_;
            first = i;
        }
        characters_ = std::move(again);
    }

    std::vector<HeardCharacter> Heard() const
    {
        std::vector<HeardCharacter> heard;
        heard.reserve(characters_.size());
        for (const CharacterMarks& c : characters_)
            heard.push_back(c.Heard);
        return heard;
    }

    template <class Emit>
    void Send(DecodedLine line, Emit& emit)
    {
        ++linesSent_;
        line.ToneHz = hz_;
        line.Wpm = 1.2 / (dit_ * tickSeconds_);
        line.SnrDb = SnrDb();
        emit(*this, line);
    }

    // A frame complete in the line goes out at once, with the text before it on a line of its
    // own; what follows it starts the next line.
    // A frame complete in the line goes out once the silence after it, or the next frame's
    // start, shows that its characters were counted right; what follows starts the next line.
    template <class Emit>
    void CheckFrame(Emit& emit, bool quiet = false)
    {
        Reread();
        std::vector<HeardCharacter> heard = Heard();
        const std::vector<FrameMatch> candidates = FrameCandidates(heard);
        // While a layout's frame may still grow, or the silence after it has not come, wait.
        bool waiting = candidates.empty();
        for (const FrameMatch& m : candidates)
            waiting =
                waiting || (!quiet && (!m.Complete || m.MarkerAt + m.Grammar->Table->FrameLength ==
                                                          static_cast<long>(heard.size())));
        std::optional<FrameMatch> match;
        if (candidates.empty() && quiet)
            match = JoinIntoFrame(heard);
        else if (!waiting)
            match = ChooseFrame(candidates, heard.size());
        if (!match || !match->Complete)
            return;
        const auto end = [&match] {
            return static_cast<std::size_t>(match->MarkerAt + match->Grammar->Table->FrameLength);
        };
        // A few characters more than the frame holds, and not the next frame's start: a
        // character may have been cut in two; the silence after the frame shows how many
        // belong to it.
        if (!quiet && heard.size() <= end() + kRegroupWait &&
            !(heard[end()].WordBefore && StartsMarker(heard, end())))
            return;
        // The frame's own characters: up to the next frame's marker, or all once it is quiet.
        if (match->MarkerAt >= 0) {
            std::size_t stop = quiet ? heard.size() : end();
            for (std::size_t j = end(); j < heard.size(); ++j) {
                if (heard[j].WordBefore && StartsMarker(heard, j)) {
                    stop = j;
                    break;
                }
            }
            if (Regroup(static_cast<std::size_t>(match->MarkerAt), stop, *match->Grammar)) {
                heard = Heard();
                match = FindFrame(heard);
                if (!match || !match->Complete)
                    return;
            }
        }
        // More characters than the frame holds, and not the next frame: one was heard as two.
        for (int repairs = 0; repairs < 3 && heard.size() > end() &&
                              !(heard[end()].WordBefore && StartsMarker(heard, end()));
             ++repairs) {
            if (!Join(static_cast<std::size_t>(std::max<long>(match->MarkerAt, 0)) +
                          match->Grammar->Table->Marker.size(),
                      end()))
                break;
            heard = Heard();
            match = FindFrame(heard);
            if (!match || !match->Complete)
                return;
        }
        if (match->MarkerAt > 0)
            SendText(heard, 0, static_cast<std::size_t>(match->MarkerAt), emit);
        Send(FrameLine(heard, *match), emit);
        Drop(end());
    }

    // The likelihood of reading marks first..last as one character, with today's levels.
    double ScoreOf(std::size_t first, std::size_t last) const
    {
        double score = 0;
        Read(first, last, false, &score);
        return score;
    }

    // Joins the neighbours among characters [from, to) that are likelier as one; false when
    // none can be. Everything after a join that was not clearly better is doubtful.
    bool Join(std::size_t from, std::size_t to)
    {
        double bestGain = -1e300;
        std::size_t best = 0;
        for (std::size_t i = from; i + 1 < to && i + 1 < characters_.size(); ++i) {
            const CharacterMarks& a = characters_[i];
            const CharacterMarks& b = characters_[i + 1];
            if (a.Last + 1 != b.First || b.Last - a.First >= 7 || b.Heard.WordBefore)
                continue;
            const double gain =
                ScoreOf(a.First, b.Last) - ScoreOf(a.First, a.Last) - ScoreOf(b.First, b.Last);
            if (gain > bestGain)
                bestGain = gain, best = i;
        }
        // Or a blip of noise taken for a character: the one least unlike silence goes.
        double dropGain = -1e300;
        std::size_t drop = 0;
        for (std::size_t i = from; i < to && i < characters_.size(); ++i) {
            const double gain = -ScoreOf(characters_[i].First, characters_[i].Last);
            if (gain > dropGain)
                dropGain = gain, drop = i;
        }
        if (dropGain > bestGain && dropGain >= -kRepairMargin) {
            const bool word = characters_[drop].Heard.WordBefore;
            characters_.erase(characters_.begin() + static_cast<long>(drop));
            if (drop < characters_.size()) {
                characters_[drop].Heard.WordBefore = characters_[drop].Heard.WordBefore || word;
                MarkDoubtful(drop, dropGain);
            }
            return true;
        }
        // Only a join the signal itself supports: a frame may just have been cut short.
        if (bestGain < -kRepairMargin)
            return false;
        CharacterMarks& a = characters_[best];
        CharacterMarks joined{a.First, characters_[best + 1].Last, {}, dit_};
        joined.Heard = Read(joined.First, joined.Last, a.Heard.WordBefore, &joined.Score);
        characters_[best] = joined;
        characters_.erase(characters_.begin() + static_cast<long>(best) + 1);
        MarkDoubtful(best, bestGain);
        return true;
    }

    // Splits the character among [from, to) that is likelier as two; false when none can be.
    bool Split(std::size_t from, std::size_t to)
    {
        double bestGain = -1e300;
        std::size_t best = 0, at = 0;
        for (std::size_t i = from; i < to && i < characters_.size(); ++i) {
            const CharacterMarks& c = characters_[i];
            const double whole = ScoreOf(c.First, c.Last);
            for (std::size_t j = c.First + 1; j <= c.Last; ++j) {
                const double gain = ScoreOf(c.First, j - 1) + ScoreOf(j, c.Last) - whole;
                if (gain > bestGain)
                    bestGain = gain, best = i, at = j;
            }
        }
        if (bestGain < -kRepairMargin)
            return false;
        const CharacterMarks c = characters_[best];
        CharacterMarks first{c.First, at - 1, {}, dit_};
        first.Heard = Read(first.First, first.Last, c.Heard.WordBefore, &first.Score);
        CharacterMarks second{at, c.Last, {}, dit_};
        second.Heard = Read(second.First, second.Last, false, &second.Score);
        characters_[best] = first;
        characters_.insert(characters_.begin() + static_cast<long>(best) + 1, second);
        // A frame short of characters may have been cut, not run together: however clearly
        // this one reads as two, everything after it may have moved.
        MarkDoubtful(best, 0);
        return true;
    }

    // More characters heard than the frame holds: a fade inside a character broke it in two,
    // and the gap alone cannot tell. The frame's length and what each of its positions may
    // hold (the marker's letter, a hexadecimal digit) can: every way of joining neighbours
    // among characters [from, stop) into the frame's characters is weighed at once, by how
    // each reads as what its position asks and how each remaining cut's gap sounds as one
    // between characters; a character may be left out as noise, at what it costs to hear it
    // as silence. True when the characters changed.
    bool Regroup(std::size_t from, std::size_t stop, const FrameGrammar& grammar)
    {
        const auto length = static_cast<std::size_t>(grammar.Table->FrameLength);
        const std::u32string_view marker = grammar.Table->Marker;
        if (stop <= from + length || stop > characters_.size() || stop - from > kRegroupMost)
            return false;
        const std::size_t units = stop - from;
        constexpr double kNone = -1e300;
        const auto firstMark = [&](std::size_t u) { return characters_[from + u].First; };
        const auto lastMark = [&](std::size_t u) { return characters_[from + u].Last; };
        const auto gapBefore = [&](std::size_t u) {  // in dits
            return static_cast<double>(marks_[firstMark(u)].Start - marks_[firstMark(u) - 1].End) /
                   dit_;
        };
        // Every piece's likelihood as each symbol, read when first asked for. All are read
        // against the same levels, over samples no two pieces share, so that their sums
        // compare.
        std::vector<std::array<double, kSymbolCount>> pieces(units * kRegroupJoin);
        std::vector<bool> read(units * kRegroupJoin, false);
        const auto piece = [&](std::size_t u,
                               std::size_t j) -> const std::array<double, kSymbolCount>& {
            const std::size_t at = u * kRegroupJoin + j - 1;
            if (!read[at]) {
                Read(firstMark(u), lastMark(u + j - 1), false, nullptr, &pieces[at], true);
                read[at] = true;
            }
            return pieces[at];
        };
        const auto value = [&](std::size_t u, std::size_t j, std::size_t k) {
            if (lastMark(u + j - 1) - firstMark(u) >= 6)
                return kNone;
            const std::array<double, kSymbolCount>& s = piece(u, j);
            double best = kNone;
            for (std::size_t x = 0; x < kSymbolCount; ++x) {
                if (!grammar.Hex[k] || IsHexDigit(kMorse[x].Letter))
                    best = std::max(best, s[x]);
            }
            // A marker's letter may come damaged: it is recognised from the rest.
            if (k < marker.size()) {
                const int symbol = SymbolOf(static_cast<char>(marker[k]));
                best = std::max(best - kRegroupMiss,
                                symbol < 0 ? kNone : s[static_cast<std::size_t>(symbol)]);
            }
            return best;
        };
        // A cut between characters: a gap of three dits, or a word's of seven.
        const auto cut = [&](std::size_t u) {
            const double d = gapBefore(u);
            const double character = (d - 3) / (kLengthSpread * 3);
            const double word = std::max(0.0, 7 - d) / (kLengthSpread * 7);
            return -0.5 * std::min(character * character, word * word);
        };
        const auto skip = [&](std::size_t u) {
            const std::array<double, kSymbolCount>& s = piece(u, 1);
            return -std::max(0.0, *std::max_element(s.begin(), s.end())) - 1;
        };
        const std::size_t width = units + 1;
        std::vector<double> best((length + 1) * width, kNone);
        std::vector<std::size_t> back((length + 1) * width, 0);  // characters joined; 0 a skip
        best[0] = 0;
        for (std::size_t k = 0; k <= length; ++k) {
            for (std::size_t u = 0; u < units; ++u) {
                const double here = best[k * width + u];
                if (here <= kNone)
                    continue;
                if (const double v = here + skip(u); v > best[k * width + u + 1])
                    best[k * width + u + 1] = v, back[k * width + u + 1] = 0;
                if (k == length)
                    continue;
                const double before = k > 0 ? cut(u) : 0;
                for (std::size_t j = 1; j <= kRegroupJoin && u + j <= units; ++j) {
                    if (j > 1 && characters_[from + u + j - 1].Heard.WordBefore)
                        break;
                    const double p = value(u, j, k);
                    if (p <= kNone)
                        continue;
                    const std::size_t to = (k + 1) * width + u + j;
                    if (const double v = here + before + p; v > best[to])
                        best[to] = v, back[to] = j;
                }
            }
        }
        if (best[length * width + units] <= kNone)
            return false;
        std::vector<std::pair<std::size_t, std::size_t>> chosen;  // first and last character
        for (std::size_t k = length, u = units; k > 0 || u > 0;) {
            const std::size_t j = back[k * width + u];
            if (j == 0) {
                --u;
                continue;
            }
            chosen.emplace_back(from + u - j, from + u - 1);
            u -= j;
            --k;
        }
        std::reverse(chosen.begin(), chosen.end());
        std::vector<CharacterMarks> again;
        for (const auto& [a, b] : chosen) {
            CharacterMarks c{characters_[a].First, characters_[b].Last, {}, dit_};
            c.Heard = Read(c.First, c.Last, characters_[a].Heard.WordBefore, &c.Score);
            // One joined anew is doubtful; one kept keeps its own doubt.
            c.Heard.Cap = a == b ? characters_[a].Heard.Cap : 0.9f;
            again.push_back(c);
        }
        characters_.erase(characters_.begin() + static_cast<long>(from),
                          characters_.begin() + static_cast<long>(stop));
        characters_.insert(characters_.begin() + static_cast<long>(from), again.begin(),
                           again.end());
        return true;
    }

    // No marker to be heard, and a few characters more than a frame holds: a fade may have
    // cut up the marker's letters too. Joined back, the line may read as a frame.
    std::optional<FrameMatch> JoinIntoFrame(std::vector<HeardCharacter>& heard)
    {
        const std::vector<CharacterMarks> before = characters_;
        for (const FrameGrammar& g : FrameGrammars()) {
            const auto length = static_cast<std::size_t>(g.Table->FrameLength);
            if (characters_.size() > length + kRegroupExtra || !Regroup(0, characters_.size(), g))
                continue;
            heard = Heard();
            std::optional<FrameMatch> match = FindFrame(heard);
            if (match && match->Complete && match->MarkerAt == 0 && heard.size() == length)
                return match;
            characters_ = before;
            heard = Heard();
        }
        return std::nullopt;
    }

    void MarkDoubtful(std::size_t from, double gain)
    {
        // The count was wrong somewhere: if not here, everything after here is shifted.
        const std::size_t to =
            gain > 6 ? std::min(from + 2, characters_.size()) : characters_.size();
        for (std::size_t i = from; i < to; ++i)
            characters_[i].Heard.Cap = std::min(characters_[i].Heard.Cap, 0.5f);
    }

    template <class Emit>
    void SendText(const std::vector<HeardCharacter>& heard, std::size_t from, std::size_t to,
                  Emit& emit)
    {
        // Noise makes short, unsure scraps; a decoder line is worth writing when it says something.
        double sure = 0;
        for (std::size_t i = from; i < to; ++i)
            sure += heard[i].Confidence();
        if (to - from >= 2 && sure / static_cast<double>(to - from) >= 0.6)
            Send(TextLine(heard, from, to), emit);
    }

    // Forgets the first `used` characters of the line and their marks.
    void Drop(std::size_t used)
    {
        used = std::min(used, characters_.size());
        if (used == 0)
            return;
        const std::size_t marksUsed = characters_[used - 1].Last + 1;
        characters_.erase(characters_.begin(), characters_.begin() + static_cast<long>(used));
        marks_.erase(marks_.begin(), marks_.begin() + static_cast<long>(marksUsed));
        for (CharacterMarks& c : characters_) {
            c.First -= marksUsed;
            c.Last -= marksUsed;
        }
        open_ -= marksUsed;
    }

    template <class Emit>
    void EndLine(Emit& emit)
    {
        Reread();
        std::vector<HeardCharacter> heard = Heard();
        std::optional<FrameMatch> match = FindFrame(heard);
        if (!match)
            match = JoinIntoFrame(heard);
        // Fewer characters than the frame holds: two were heard as one.
        for (int repairs = 0; match && !match->Complete && repairs < 3; ++repairs) {
            if (!Split(static_cast<std::size_t>(std::max<long>(match->MarkerAt, 0)) +
                           match->Grammar->Table->Marker.size(),
                       characters_.size()))
                break;
            heard = Heard();
            match = FindFrame(heard);
        }
        if (match) {
            if (match->MarkerAt > 0)
                SendText(heard, 0, static_cast<std::size_t>(match->MarkerAt), emit);
            Send(FrameLine(heard, *match), emit);
        } else if (!heard.empty()) {
            SendText(heard, 0, heard.size(), emit);
        }
        characters_.clear();
        // Marks of a character still open stay.
        marks_.erase(marks_.begin(), marks_.begin() + static_cast<long>(open_));
        open_ = 0;
        wordBefore_ = false;
    }

    double rate_;
    double hz_;
    std::uint64_t id_;
    int perTick_ = 40;
    double tickSeconds_ = kTick;
    std::complex<double> phasor_{1, 0};
    std::complex<double> step_{1, 0};
    Complex rising_, falling_, risen_;
    float invTick_ = 1.0f / 40;
    int inDump_ = 0;

    std::deque<Complex> history_;
    std::int64_t historyStart_ = 0;
    std::int64_t tick_ = 0;
    Complex matched_;
    int refresh_ = 0;
    std::deque<float> levels_;
    std::vector<float> sorted_;
    bool levelsKnown_ = false;
    double high_ = 1e30;
    double floor_ = 0;
    double markLevel_ = 0;  // of the last marks, fading with them
    double markPeak_ = 0;
    double levelDecay_ = 1;
    std::deque<double> peaks_;  // of the last marks
    std::vector<double> sortedPeaks_;
    double fading_ = 0;
    double low_ = 1e30;
    double noise_ = 0;
    bool noiseKnown_ = false;
    double noiseFloor_ = 0;
    double keyPower_ = 0;
    double signal_ = 0;
    Complex afc_;
    Complex previous_;
    Complex pair_;
    int afcCount_ = 0;

    double dit_;  // in baseband samples
    double assumedDit_ = dit_;
    std::deque<double> recent_;
    std::deque<double> periods_;  // from one mark's start to the next one's
    bool keyDown_ = false;
    std::int64_t pendingSince_ = -1;
    std::int64_t markStart_ = 0;
    std::int64_t lastMarkEnd_ = 0;
    double markSnrDb_ = -99;
    std::vector<Mark> marks_;  // of the line being heard
    std::size_t open_ = 0;     // marks from here on make the character being heard
    bool wordBefore_ = false;
    std::vector<CharacterMarks> characters_;
    std::size_t charactersHeard_ = 0;
    std::int64_t quietChecked_ = -1;
    std::int64_t cutChecked_ = -1;
    bool learnt_ = false;
    bool restart_ = false;
    bool fastTried_ = false;
    std::size_t marksSeen_ = 0;
    std::size_t linesSent_ = 0;
    // Scratch rows of Read, kept to spare an allocation per character.
    mutable std::vector<double> runs_;
    mutable std::vector<double> rows_;
    mutable std::vector<double> gaps_;
    mutable std::vector<double> lengthPrior_;
    mutable std::vector<double> localLevel_;
    mutable std::vector<double> markCentres_;
    mutable std::vector<double> markLevels_;
};

class CwDecoder::Impl {
    struct Emitter {
        Impl* Self;
        void operator()(const Tone& tone, const DecodedLine& line) const { Self->Emit(tone, line); }
    };

public:
    Impl(double rate, LineSink sink, DecoderOptions options)
        : sink_(std::move(sink)), options_(options), decimator_(rate)
    {
        fs_ = decimator_.OutRate();
        fftSize_ = 1;
        while (fftSize_ < fs_ * 0.12)
            fftSize_ *= 2;
        {
            std::lock_guard lock(PlannerLock());
            in_ = fftwf_alloc_real(fftSize_);
            out_ = fftwf_alloc_complex(fftSize_ / 2 + 1);
            plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(fftSize_), in_, out_, FFTW_ESTIMATE);
        }
        window_.resize(fftSize_);
        for (std::size_t i = 0; i < fftSize_; ++i)
            window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) /
                                                                 static_cast<double>(fftSize_)));
        const double binHz = fs_ / static_cast<double>(fftSize_);
        lowBin_ = static_cast<std::size_t>(std::ceil(options_.LowHz / binHz));
        highBin_ =
            std::min(fftSize_ / 2 - 2,
                     static_cast<std::size_t>(std::min(options_.HighHz, fs_ / 2 - 100) / binHz));
        highBin_ = std::max(highBin_, lowBin_ + 8);
        average_.assign(fftSize_ / 2 + 1, 0.0f);
        block_.reserve(fftSize_);
        row_.LowHz = static_cast<double>(lowBin_) * binHz;
        row_.HighHz = static_cast<double>(highBin_) * binHz;
        lookback_.assign(static_cast<std::size_t>(kLookback * fs_), 0.0f);
        if (options_.PinnedHz)
            Spawn(*options_.PinnedHz);
    }

    ~Impl()
    {
        std::lock_guard lock(PlannerLock());
        fftwf_destroy_plan(plan_);
        fftwf_free(in_);
        fftwf_free(out_);
    }

    void Push(std::span<const float> samples)
    {
        for (const float x : samples) {
            decimator_.Push(std::isfinite(x) ? x : 0.0f, [this](float y) { Work(y); });
        }
    }

    void Finish()
    {
        for (auto& tone : tones_)
            tone->Finish(Emitter{this});
        tones_.clear();
    }

    void Pin(std::optional<double> hz)
    {
        options_.PinnedHz = hz;
        if (!hz)
            return;
        for (auto& tone : tones_)
            tone->Finish(Emitter{this});
        tones_.clear();
        Spawn(*hz);
    }

    std::vector<ToneStatus> Status() const
    {
        std::vector<ToneStatus> all;
        for (const auto& tone : tones_) {
            if (tone->CharactersHeard() > 0)
                all.push_back({tone->Hz(), 1.2 / tone->Dit(), tone->MarkSnrDb()});
        }
        return all;
    }

    const SpectrumRow& Spectrum() const { return row_; }
    double Time() const { return static_cast<double>(worked_) / fs_; }

private:
    // The same frame heard by two tones (a strong signal's sidebands) is written once.
    void Emit(const Tone& tone, const DecodedLine& line)
    {
        if (line.Layout) {
            for (const Sent& s : sent_) {
                if (s.Tone != tone.Id() && s.Layout == line.Layout &&
                    std::abs(s.Time - line.Time) < 3 && std::abs(s.Hz - tone.Hz()) < 120)
                    return;
            }
            sent_.push_back({tone.Id(), line.Layout, line.Time, tone.Hz()});
            if (sent_.size() > 16)
                sent_.pop_front();
        }
        if (sink_)
            sink_(line);
    }

    void Work(float x)
    {
        // Digital silence (an idle sink's monitor) is nothing to learn from: a tone found
        // after it is not heard from before it ended.
        zeros_ = x == 0.0f ? zeros_ + 1 : 0;
        if (zeros_ >= kSilentRun)
            soundSince_ = worked_ + 1;
        lookback_[lookbackPos_] = x;
        lookbackPos_ = lookbackPos_ + 1 == lookback_.size() ? 0 : lookbackPos_ + 1;
        ++worked_;
        auto emit = Emitter{this};
        for (auto& tone : tones_) {
            tone->Sample(x, emit);
            std::optional<double> dit;
            if (tone->WantsRestart())
                dit = tone->Dit();
            if (tone->WantsFastTrial()) {
                // A fast sender heard with a filter made for 20 WPM: its dits run together
                // into marks whose lengths tell no speed. One made for 40 WPM hears them apart.
                tone->FastTried();
                Tone fast(fs_, tone->Hz(), tone->FirstTick() * tone->PerTick(), 0, kFastDit);
                fast.Replay(*tone, [](const Tone&, const DecodedLine&) {});
                // Only a strong tone's: in noise, a short filter finds short marks of its own.
                if (fast.SpeedLearnt() && fast.Dit() < kFastLearnt && fast.SnrDb() >= 6)
                    dit = fast.Dit();
            }
            if (dit) {
                auto again = std::make_unique<Tone>(
                    fs_, tone->Hz(), tone->FirstTick() * tone->PerTick(), tone->Id(), *dit);
                if (noiseVariance_ > 0)
                    again->SetNoise(noiseVariance_);
                again->Replay(*tone, emit);
                tone = std::move(again);
            }
        }
        block_.push_back(x);
        if (block_.size() == fftSize_)
            Analyse();
    }

    void Analyse()
    {
        for (std::size_t i = 0; i < fftSize_; ++i)
            in_[i] = block_[i] * window_[i];
        block_.clear();
        fftwf_execute(plan_);
        row_.Time = Time();
        row_.Db.resize(highBin_ - lowBin_ + 1);
        const float norm = 1.0f / static_cast<float>(fftSize_ * fftSize_);
        // The average starts again after silence: a band rising from nothing would show
        // peaks of noise.
        if (worked_ - soundSince_ < static_cast<std::int64_t>(fftSize_))
            blocks_ = 0;
        for (std::size_t b = lowBin_; b <= highBin_; ++b) {
            const float p = (out_[b][0] * out_[b][0] + out_[b][1] * out_[b][1]) * norm;
            average_[b] += (blocks_ == 0 ? 1.0f : 0.15f) * (p - average_[b]);
            row_.Db[b - lowBin_] = 10 * std::log10(p + 1e-20f);
        }
        // Tones are looked for once the average has settled, and then twice a second or so.
        if (++blocks_ % 4 == 0 && blocks_ >= 8)
            Search();
    }

    // Peaks that stand well above the band's noise are tones; each gets a decoder of its own.
    void Search()
    {
        std::vector<float> band(average_.begin() + static_cast<long>(lowBin_),
                                average_.begin() + static_cast<long>(highBin_) + 1);
        std::nth_element(band.begin(), band.begin() + static_cast<long>(band.size() / 2),
                         band.end());
        const float noise = band[band.size() / 2];
        const double binHz = fs_ / static_cast<double>(fftSize_);
        // A Hann window's bin holds 3/8 N of the white noise's variance (over N^2); averaged
        // over blocks, the median bin is close to the mean.
        const double variance = noise * static_cast<double>(fftSize_) / 0.375;
        noiseVariance_ = variance;
        for (auto& tone : tones_)
            tone->SetNoise(variance);
        const double now = Time();
        // Tones that have gone quiet are let go.
        for (auto it = tones_.begin(); it != tones_.end();) {
            const auto bin = static_cast<std::size_t>(std::lround((*it)->Hz() / binHz));
            const bool present = bin >= lowBin_ && bin <= highBin_ && average_[bin] > 3 * noise;
            if (!options_.PinnedHz && !present && now - (*it)->LastMarkTime() > 30) {
                (*it)->Finish(Emitter{this});
                it = tones_.erase(it);
            } else {
                ++it;
            }
        }
        // A tone that has moved further than its follower followed is caught again.
        for (auto& tone : tones_) {
            const auto at = static_cast<std::size_t>(std::lround(tone->Hz() / binHz));
            const auto reach = static_cast<std::size_t>(60 / binHz);
            if (options_.PinnedHz || at < lowBin_ + reach || at + reach > highBin_)
                continue;
            std::size_t strongest = at;
            for (std::size_t b = at - reach; b <= at + reach; ++b)
                strongest = average_[b] > average_[strongest] ? b : strongest;
            if (strongest != at && average_[strongest] > 6 * noise &&
                average_[at] < 0.3f * average_[strongest] &&
                std::abs(static_cast<double>(strongest) - static_cast<double>(at)) * binHz > 15)
                tone->Retune(static_cast<double>(strongest) * binHz);
        }
        // Two decoders that drifted onto one tone: the younger goes.
        for (std::size_t i = 0; i < tones_.size(); ++i) {
            for (std::size_t j = i + 1; j < tones_.size();) {
                if (std::abs(tones_[i]->Hz() - tones_[j]->Hz()) < 30)
                    tones_.erase(tones_.begin() + static_cast<long>(j));
                else
                    ++j;
            }
        }
        if (options_.PinnedHz)
            return;
        constexpr int kSide = 4;
        for (std::size_t b = lowBin_ + kSide; b + kSide <= highBin_; ++b) {
            const float p = average_[b];
            if (p < 6 * noise)
                continue;
            bool peak = true;
            // The strongest within 100 Hz: a strong tone's keying sidebands are not tones.
            const auto reach = static_cast<std::size_t>(100 / binHz);
            for (std::size_t o = b > reach ? b - reach : 0; o <= std::min(b + reach, highBin_); ++o)
                peak = peak && (o == b || average_[o] < p || (average_[o] == p && o > b));
            if (!peak)
                continue;
            const float l = average_[b - 1], r = average_[b + 1];
            const float den = l - 2 * p + r;
            const double shift = den != 0 ? 0.5 * (l - r) / den : 0;
            const double hz = (static_cast<double>(b) + std::clamp(shift, -0.5, 0.5)) * binHz;
            bool known = false;
            for (const auto& tone : tones_)
                known = known || std::abs(tone->Hz() - hz) < 60;
            if (!known && static_cast<int>(tones_.size()) < options_.MaxTones)
                Spawn(hz);
        }
    }

    // A new tone is decoded from a little before it was found, so that its first characters count.
    void Spawn(double hz)
    {
        const std::int64_t kept = std::min<std::int64_t>(
            worked_ - soundSince_, static_cast<std::int64_t>(lookback_.size()));
        const std::size_t n = lookback_.size();
        const auto replay = [&](Tone& tone, auto&& emit) {
            if (noiseVariance_ > 0)
                tone.SetNoise(noiseVariance_);
            for (std::int64_t i = 0; i < kept; ++i) {
                const std::size_t at = (lookbackPos_ + n - static_cast<std::size_t>(kept) +
                                        static_cast<std::size_t>(i)) %
                                       n;
                tone.Sample(lookback_[at], emit);
            }
        };
        // A first hearing learns the speed: the marks are found with a filter as long as a
        // dit, and one made for 20 WPM runs a fast sender's dits together.
        Tone trial(fs_, hz, worked_ - kept, 0);
        replay(trial, [](const Tone&, const DecodedLine&) {});
        auto tone = std::make_unique<Tone>(fs_, hz, worked_ - kept, nextId_++,
                                           trial.SpeedLearnt() ? trial.Dit() : 0.060);
        replay(*tone, Emitter{this});
        tones_.push_back(std::move(tone));
    }

    struct Sent {
        std::uint64_t Tone;
        const LayoutTable* Layout;
        double Time;
        double Hz;
    };

    LineSink sink_;
    DecoderOptions options_;
    Decimator decimator_;
    double fs_ = 8000;
    std::size_t fftSize_ = 1024;
    float* in_ = nullptr;
    fftwf_complex* out_ = nullptr;
    fftwf_plan plan_ = nullptr;
    std::vector<float> window_;
    std::vector<float> block_;
    std::vector<float> average_;
    std::size_t lowBin_ = 0;
    std::size_t highBin_ = 0;
    std::uint64_t blocks_ = 0;
    SpectrumRow row_;
    std::vector<float> lookback_;
    std::size_t lookbackPos_ = 0;
    std::int64_t worked_ = 0;
    std::vector<std::unique_ptr<Tone>> tones_;
    std::uint64_t nextId_ = 1;
    std::deque<Sent> sent_;
    double noiseVariance_ = 0;
    static constexpr int kSilentRun = 160;  // zeros in a row that are silence, not a crossing
    int zeros_ = 0;
    std::int64_t soundSince_ = 0;  // the first sample after the last silence
};

CwDecoder::CwDecoder(double sampleRate, LineSink sink, DecoderOptions options)
    : impl_(std::make_unique<Impl>(sampleRate, std::move(sink), options))
{
}
CwDecoder::~CwDecoder() = default;
void CwDecoder::Push(std::span<const float> samples) { impl_->Push(samples); }
void CwDecoder::Finish() { impl_->Finish(); }
void CwDecoder::PinTone(std::optional<double> hz) { impl_->Pin(hz); }
std::vector<ToneStatus> CwDecoder::Status() const { return impl_->Status(); }
const SpectrumRow& CwDecoder::Spectrum() const { return impl_->Spectrum(); }
double CwDecoder::Time() const { return impl_->Time(); }

}  // namespace orvens::audio
