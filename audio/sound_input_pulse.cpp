#include <pulse/error.h>
#include <pulse/simple.h>

#include "audio/sound_input.h"

namespace orvens::audio {

namespace {

constexpr int kRate = 16000;
constexpr std::size_t kPiece = kRate / 20;  // 50 ms: a record is late by no more than that

class PulseInput final : public SoundInput {
public:
    PulseInput(pa_simple* pulse, std::string device) : pulse_(pulse), device_(std::move(device)) {}
    ~PulseInput() override { pa_simple_free(pulse_); }

    double SampleRate() const override { return kRate; }
    bool Read(std::vector<float>& samples) override
    {
        samples.resize(kPiece);
        int error = 0;
        if (pa_simple_read(pulse_, samples.data(), samples.size() * sizeof(float), &error) < 0) {
            error_ = pa_strerror(error);
            samples.clear();
            return false;
        }
        return true;
    }
    std::string Error() const override { return error_; }
    std::string DeviceName() const override
    {
        return device_.empty() ? "the default input" : device_;
    }

private:
    pa_simple* pulse_;
    std::string device_;
    std::string error_;
};

}  // namespace

std::unique_ptr<SoundInput> OpenSoundInput(const std::string& device, const std::string& client,
                                           std::string& error)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(kPiece * sizeof(float));
    int code = 0;
    pa_simple* pulse = pa_simple_new(nullptr, client.c_str(), PA_STREAM_RECORD,
                                     device.empty() ? nullptr : device.c_str(), "CW decoder", &spec,
                                     nullptr, &attr, &code);
    if (!pulse) {
        error = pa_strerror(code);
        return nullptr;
    }
    return std::make_unique<PulseInput>(pulse, device);
}

}  // namespace orvens::audio
