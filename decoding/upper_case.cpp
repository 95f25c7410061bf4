#include <algorithm>
#include <cstdint>
#include <iterator>

#include "decoding/line_scanner.h"

namespace orvens {

namespace {

struct UpperCaseRun {
    char32_t First;
    char32_t Last;
    std::int32_t Delta;
    char32_t Stride;
};

// QChar::toUpper's simple one-to-one mapping ("ß" stays "ß") as a table kept in the tree, so
// that the core needs Qt neither to build nor to run.
constexpr UpperCaseRun kRuns[] = {
#include "decoding/upper_case_runs.inc"
};

}  // namespace

char32_t UpperCaseOf(char32_t c)
{
    const auto* after =
        std::upper_bound(std::begin(kRuns), std::end(kRuns), c,
                         [](char32_t x, const UpperCaseRun& run) { return x < run.First; });
    if (after == std::begin(kRuns))
        return c;
    const UpperCaseRun& run = *(after - 1);
    if (c > run.Last || (c - run.First) % run.Stride != 0)
        return c;
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + run.Delta);
}

}  // namespace orvens
