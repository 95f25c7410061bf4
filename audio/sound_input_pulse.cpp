#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "audio/sound_input.h"

namespace orvens::audio {

namespace {

constexpr int kRate = 16000;
constexpr std::size_t kPiece = kRate / 20;  // 50 ms: a record is late by no more than that
// How long a read or the opening waits on the server before it gives the caller a turn: the
// caller can stop, and a server that has gone away is noticed rather than waited on.
constexpr std::chrono::milliseconds kReadWait{100};
constexpr std::chrono::seconds kOpenWait{10};

using Clock = std::chrono::steady_clock;

// Our own single-threaded main loop, run by whichever thread reads: no thread of libpulse's
// holds a lock that a lost connection could leave us waiting on.
class PulseInput final : public SoundInput {
public:
    explicit PulseInput(std::string device) : device_(std::move(device)) {}
    ~PulseInput() override
    {
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_)
            pa_mainloop_free(loop_);
    }
    PulseInput(const PulseInput&) = delete;
    PulseInput& operator=(const PulseInput&) = delete;

    bool Open(const std::string& client)
    {
        loop_ = pa_mainloop_new();
        if (!loop_)
            return Fail("out of memory");
        context_ = pa_context_new(pa_mainloop_get_api(loop_), client.c_str());
        if (!context_)
            return Fail("out of memory");
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return FailFromContext();
        const Clock::time_point until = Clock::now() + kOpenWait;
        while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
                return FailFromContext();
            if (!Iterate(until))
                return Fail("the sound server does not answer");
        }

        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 1};
        stream_ = pa_stream_new(context_, "CW decoder", &spec, nullptr);
        if (!stream_)
            return FailFromContext();
        pa_buffer_attr attr{};
        std::memset(&attr, 0xff, sizeof attr);  // the server's choice, but for the piece size
        attr.fragsize = static_cast<std::uint32_t>(kPiece * sizeof(float));
        if (pa_stream_connect_record(stream_, device_.empty() ? nullptr : device_.c_str(), &attr,
                                     PA_STREAM_ADJUST_LATENCY) < 0)
            return FailFromContext();
        while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
                return FailFromContext();
            if (!Iterate(until))
                return Fail("the sound server does not answer");
        }
        return true;
    }

    double SampleRate() const override { return kRate; }

    bool Read(std::vector<float>& samples) override
    {
        samples.clear();
        const Clock::time_point until = Clock::now() + kReadWait;
        for (;;) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) ||
                !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
                return FailFromContext();
            if (!Take(samples))
                return false;
            if (samples.size() >= kPiece || !Iterate(until))
                return true;
        }
    }

    std::string Error() const override { return error_; }
    std::string DeviceName() const override
    {
        return device_.empty() ? "the default input" : device_;
    }

private:
    // Appends what the server has delivered; a gap it reports becomes silence.
    bool Take(std::vector<float>& samples)
    {
        for (;;) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream_, &data, &bytes) < 0)
                return FailFromContext();
            if (bytes == 0)
                return true;
            const std::size_t count = bytes / sizeof(float);
            const std::size_t at = samples.size();
            samples.resize(at + count, 0.0f);
            if (data)
                std::memcpy(samples.data() + at, data, count * sizeof(float));
            pa_stream_drop(stream_);
        }
    }

    // Runs the loop once, waiting no later than `until`; false when that time has come.
    bool Iterate(Clock::time_point until)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
        if (left.count() <= 0)
            return false;
        if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 ||
            pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
            return false;
        return true;
    }

    bool Fail(std::string why)
    {
        error_ = std::move(why);
        return false;
    }
    bool FailFromContext()
    {
        const int code = context_ ? pa_context_errno(context_) : PA_ERR_INTERNAL;
        return Fail(pa_strerror(code ? code : PA_ERR_CONNECTIONTERMINATED));
    }

    std::string device_;
    std::string error_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<SoundInput> OpenSoundInput(const std::string& device, const std::string& client,
                                           std::string& error)
{
    auto input = std::make_unique<PulseInput>(device);
    if (!input->Open(client)) {
        error = input->Error();
        return nullptr;
    }
    return input;
}

}  // namespace orvens::audio
