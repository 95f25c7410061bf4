#pragma once
// The sound card's input, as mono float samples. The one system-specific part of audio/ lives
// behind this interface (sound_input_pulse.cpp: PulseAudio, which PipeWire desktops serve too).

#include <memory>
#include <string>
#include <vector>

namespace orvens::audio {

class SoundInput {
public:
    virtual ~SoundInput() = default;
    virtual double SampleRate() const = 0;
    // Waits for the next piece of samples, but no longer than about a tenth of a second: fewer
    // samples, or none, when the time is up. False on an error (the server gone, the device
    // removed), with Error() saying why.
    virtual bool Read(std::vector<float>& samples) = 0;
    virtual std::string Error() const = 0;
    // The name the sound server gives the device.
    virtual std::string DeviceName() const = 0;
};

// `device` empty: the default input. Null with `error` set when it cannot be opened.
std::unique_ptr<SoundInput> OpenSoundInput(const std::string& device, const std::string& client,
                                           std::string& error);

}  // namespace orvens::audio
