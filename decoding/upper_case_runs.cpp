// Writes Qt's simple upper-case mapping (QChar::toUpper) as runs of code points, so that the
// decoding core upper-cases exactly as the window always has without Qt at build or run time.
// Its output is kept as decoding/upper_case_runs.inc; a test regenerates it and compares.
// Usage: orvens_upper_case_runs OUTPUT_FILE

#include <cstdint>
#include <cstdio>
#include <vector>

#include <QChar>

namespace {

struct Run {
    char32_t First;
    char32_t Last;
    std::int64_t Delta;  // what the run's code points add to become upper case
    char32_t Stride;     // 1, or 2 where lower and upper case alternate
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::vector<Run> runs;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const char32_t upper = QChar::toUpper(c);
        if (upper == c)
            continue;
        const std::int64_t delta = std::int64_t{upper} - std::int64_t{c};
        if (!runs.empty() && runs.back().Delta == delta) {
            Run& run = runs.back();
            const char32_t step = c - run.Last;
            if (run.First == run.Last && step <= 2) {
                run.Stride = step;
                run.Last = c;
                continue;
            }
            if (step == run.Stride) {
                run.Last = c;
                continue;
            }
        }
        runs.push_back({c, c, delta, 1});
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    std::fputs(
        "// Made by orvens_upper_case_runs (decoding/upper_case_runs.cpp) from QChar::toUpper.\n",
        out);
    for (const Run& run : runs) {
        std::fprintf(out, "{0x%X, 0x%X, %lld, %u},\n", static_cast<unsigned>(run.First),
                     static_cast<unsigned>(run.Last), static_cast<long long>(run.Delta),
                     static_cast<unsigned>(run.Stride));
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
