#pragma once
// Generated receiver audio for tests and benchmarks. SNR is the tone's power while the key is
// down over the noise power in 2500 Hz (white Gaussian noise); the sum is band-passed to
// 300-2800 Hz and scaled to about -20 dBFS RMS, as a receiver's AGC would.

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/layouts.h"

namespace orvens::audio::testing {

struct Keyed {
    std::string Text;  // letters, digits and spaces, sent as Morse
    double Start = 0;  // seconds
    double Hz = 700;
    double DriftHzPerSecond = 0;
    double PowerDb = 0;  // over the reference tone that the SNR is given for
    double Wpm = 20;
    double Jitter = 0;    // each element and gap stretched by up to this fraction either way
    double FadingHz = 0;  // Rayleigh fading of this Doppler spread; 0: none
};

class TestSignal {
public:
    TestSignal(double rate, double snrDb, std::uint32_t seed = 1);

    // Adds a keyed transmission; returns when its last element ends, in seconds.
    double Add(const Keyed& keyed);
    // A steady carrier at the reference tone's power plus `powerDb`.
    void AddCarrier(double hz, double powerDb);
    // Output level in dBFS RMS (-20 unless set).
    void SetLevel(double dbfs) { levelDb_ = dbfs; }

    // The next samples, in order from the start.
    void Render(std::span<float> out);
    std::vector<float> Render(double seconds);

    double Rate() const { return rate_; }

private:
    struct Interval {
        double On, Off;
    };
    struct Transmission {
        Keyed Key;
        std::vector<Interval> On;
        std::vector<double> Fading;  // Doppler frequencies of the fading's paths
        std::vector<double> FadingPhase;
        std::size_t Next = 0;  // the first interval not yet over
        double End = 0;
    };
    float Envelope(Transmission& t, double time) const;

    double rate_;
    double noiseSigma_;
    double levelDb_ = -20;
    std::mt19937_64 random_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    std::vector<Transmission> transmissions_;
    std::vector<std::pair<double, double>> carriers_;  // Hz, amplitude
    std::vector<double> bandPass_;
    std::vector<double> history_;
    std::size_t historyPos_ = 0;
    std::int64_t sample_ = 0;
};

// A frame of the layout with random title and data characters, spaced as beacons send it.
std::string RandomFrame(const LayoutTable& table, std::mt19937_64& random);
// Random words of other CW traffic.
std::string RandomTraffic(std::size_t words, std::mt19937_64& random);

// Writes samples as a 16-bit WAV file (or float with `asFloat`); false when it cannot.
bool WriteWav(const std::string& path, std::span<const float> samples, double rate,
              bool asFloat = false);

}  // namespace orvens::audio::testing
