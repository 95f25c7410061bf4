// The command-line decoder's streaming reader with each output format over a listener's log of
// 100,000 lines.

#include <cstdint>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "records/log_decoder.h"

namespace {

// A listener's log: time stamps, layout A and B frames in lower and upper case, the odd noise
// line and a frame cut short by fading.
std::string BeaconLog(int lines)
{
    std::mt19937 random(20180828);
    const char* hex = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < lines; ++i) {
        const int seconds = 36000 + i * 7;
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", seconds / 3600 % 24,
                      seconds / 60 % 60, seconds % 60);
        text += stamp;
        const unsigned kind = random() % 10;
        if (kind == 0) {
            text += "cq cq de dk3xy k";
        } else {
            const bool layoutB = kind >= 6;
            text += layoutB ? "qz4rb x abcd 12 " : "qz4ra x abcde 7 ";
            const int data = kind == 1 ? 7 : layoutB ? 20 : 16;
            for (int d = 0; d < data; ++d)
                text += hex[random() % 16];
        }
        text += '\n';
    }
    return text;
}

void BM_LogDecoder(benchmark::State& state)
{
    using namespace orvens::records;
    const std::string log = BeaconLog(100'000);
    const auto format = state.range(0) == 0 ? OutputFormat::Csv : OutputFormat::Jsonl;
    std::size_t written = 0;
    for (auto _ : state) {
        OutputBuffer out([&written](std::string_view bytes) {
            written += bytes.size();
            return true;
        });
        LogDecoder decoder({format, orvens::FrameLayout::None}, out);
        decoder.WriteHeader();
        decoder.Feed(log);
        decoder.EndInput();
        out.Flush();
    }
    benchmark::DoNotOptimize(written);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
    state.SetLabel(format == OutputFormat::Csv ? "csv, 100000 lines" : "jsonl, 100000 lines");
}
BENCHMARK(BM_LogDecoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
