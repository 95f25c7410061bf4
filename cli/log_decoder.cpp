#include "cli/log_decoder.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "decoding/beacon_pass.h"

namespace orvens::cli {

LogDecoder::LogDecoder(const DecodeOptions& options, OutputBuffer& out)
    : options_(options), out_(out), formatter_(options.Format, options.Only)
{
}

void LogDecoder::WriteHeader() { formatter_.WriteHeader(out_); }

void LogDecoder::EndInput()
{
    scanner_.Finish([this](const FrameHit& hit) { OnFrame(hit); });
}

void LogDecoder::OnFrame(const FrameHit& hit)
{
    ++frames_;
    if (options_.Only != FrameLayout::None && hit.Table->Layout != options_.Only)
        return;
    formatter_.WriteRecord(out_, frames_, *hit.Table, BuildRecord(hit));
}

bool DecodeFileDescriptor(int fd, LogDecoder& decoder, std::string& error)
{
    constexpr std::size_t kChunk = std::size_t{1} << 18;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kChunk);
        if (n > 0) {
            decoder.Feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
        }
        break;
    }
    decoder.EndInput();
    return ok;
}

}  // namespace orvens::cli
