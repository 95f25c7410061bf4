// Writes generated receiver audio for the command line's tests: beacon frames (and optionally
// other traffic), one transmission every INTERVAL seconds, as a WAV, FLAC or Ogg file (by the
// name's ending).
// make_test_audio OUT SNR_DB INTERVAL FRAME... ; a FRAME of "-" is a pause.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sndfile.h>

#include "tests/audio/test_signal.h"

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: make_test_audio OUT SNR_DB INTERVAL FRAME...\n");
        return 2;
    }
    const std::string path = argv[1];
    const double snr = std::atof(argv[2]);
    const double interval = std::atof(argv[3]);
    constexpr double kRate = 8000;
    orvens::audio::testing::TestSignal signal(kRate, snr, 7);
    double at = 1;
    double end = 0;
    for (int i = 4; i < argc; ++i) {
        if (std::string(argv[i]) != "-")
            end = signal.Add({argv[i], at, 700});
        at = std::max(at + interval, end + 3);
    }
    const std::vector<float> samples = signal.Render(std::max(at, end + 2));
    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 1;
    const auto ends = [&path](const char* e) {
        const std::string s = e;
        return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
    };
    info.format = ends(".flac")  ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                  : ends(".ogg") ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                                 : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "make_test_audio: %s\n", sf_strerror(nullptr));
        return 1;
    }
    sf_write_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    return sf_close(file) == 0 ? 0 : 1;
}
