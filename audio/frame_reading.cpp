#include "audio/frame_reading.h"

#include <algorithm>
#include <cmath>

namespace orvens::audio {

namespace {

// A marker this damaged still names its layout when the rest of the frame reads as one.
constexpr int kMarkerMisses = 2;
constexpr double kLost = -3.0;  // log-likelihood of a character that was not heard at all
// How much worse (natural log) a marker may read than the best one and still win by its length.
constexpr double kFitMarkerMargin = 4.0;

double HexMass(const Posterior& p)
{
    double mass = 0;
    for (std::size_t s = 0; s < kSymbolCount; ++s) {
        if (IsHexDigit(kMorse[s].Letter))
            mass += p[s];
    }
    return mass;
}

}  // namespace

char HeardCharacter::Letter() const
{
    return kMorse[static_cast<std::size_t>(std::max_element(Likelihood.begin(), Likelihood.end()) -
                                           Likelihood.begin())]
        .Letter;
}

float HeardCharacter::Confidence() const
{
    return std::min(Cap, *std::max_element(Likelihood.begin(), Likelihood.end()));
}

bool StartsMarker(const std::vector<HeardCharacter>& heard, std::size_t from)
{
    for (const FrameGrammar& g : FrameGrammars()) {
        const std::u32string_view marker = g.Table->Marker;
        bool starts = true;
        for (std::size_t k = 0; k < marker.size() && from + k < heard.size(); ++k)
            starts = starts && heard[from + k].Letter() == static_cast<char>(marker[k]);
        if (starts)
            return true;
    }
    return false;
}

std::vector<FrameMatch> FrameCandidates(const std::vector<HeardCharacter>& heard)
{
    std::vector<FrameMatch> all;
    const long n = static_cast<long>(heard.size());
    for (const FrameGrammar& g : FrameGrammars()) {
        std::optional<FrameMatch> best;
        const std::u32string_view marker = g.Table->Marker;
        const long length = g.Table->FrameLength;
        const long markerLength = static_cast<long>(marker.size());
        for (long at = -kMarkerMisses; at < n; ++at) {
            int misses = 0;
            double score = 0;
            for (long k = 0; k < markerLength; ++k) {
                const long j = at + k;
                if (j < 0 || j >= n) {
                    ++misses;
                    score += kLost;
                    continue;
                }
                const int s = SymbolOf(static_cast<char>(marker[static_cast<std::size_t>(k)]));
                const double p = s < 0 ? 0
                                       : heard[static_cast<std::size_t>(j)]
                                             .Likelihood[static_cast<std::size_t>(s)];
                if (p < 0.5)
                    ++misses;
                score += std::log(std::max(p, 1e-4));
            }
            if (misses > kMarkerMisses)
                continue;
            const double markerScore = score;
            // The data must read as hexadecimal digits, or a word of other traffic that
            // happens to look like a marker would make a record.
            int hexHeard = 0;
            int hexAsked = 0;
            for (long k = markerLength; k < length; ++k) {
                const long j = at + k;
                if (!g.Hex[static_cast<std::size_t>(k)] || j >= n)
                    continue;
                ++hexAsked;
                const double mass = HexMass(heard[static_cast<std::size_t>(j)].Likelihood);
                hexHeard += mass > 0.5;
                score += std::log(std::max(mass, 1e-4));
            }
            const int hexTotal = static_cast<int>(std::count(g.Hex.begin(), g.Hex.end(), true));
            if (hexAsked < std::min(4, hexTotal) || hexHeard * 4 < hexAsked * 3)
                continue;
            if (!best || markerScore > best->MarkerScore + 1e-9 ||
                (markerScore > best->MarkerScore - 1e-9 && score > best->Score))
                best = FrameMatch{&g, at, markerScore, score, at + length <= n};
        }
        if (best)
            all.push_back(*best);
    }
    return all;
}

std::optional<FrameMatch> ChooseFrame(const std::vector<FrameMatch>& candidates, std::size_t count)
{
    // A layout whose length fits, but whose marker reads far worse than another's, fits by
    // chance: a fade took the other frame's end, or will give it back.
    double clearest = -1e300;
    for (const FrameMatch& m : candidates)
        clearest = std::max(clearest, m.MarkerScore);
    std::optional<FrameMatch> best;
    bool bestFits = false;
    for (const FrameMatch& m : candidates) {
        const bool fits = m.MarkerAt + m.Grammar->Table->FrameLength == static_cast<long>(count) &&
                          m.MarkerScore >= clearest - kFitMarkerMargin;
        if (!best || (fits && !bestFits) ||
            (fits == bestFits && m.MarkerScore > best->MarkerScore)) {
            best = m;
            bestFits = fits;
        }
    }
    return best;
}

DecodedLine FrameLine(const std::vector<HeardCharacter>& heard, const FrameMatch& match)
{
    const FrameGrammar& g = *match.Grammar;
    const std::u32string_view marker = g.Table->Marker;
    const auto length = static_cast<std::size_t>(g.Table->FrameLength);
    DecodedLine line;
    line.Layout = g.Table;
    line.FrameConfidence.resize(length);
    const long n = static_cast<long>(heard.size());
    bool timed = false;
    for (std::size_t k = 0; k < length; ++k) {
        const long j = match.MarkerAt + static_cast<long>(k);
        const HeardCharacter* c = j >= 0 && j < n ? &heard[static_cast<std::size_t>(j)] : nullptr;
        if (c && k > 0 && c->WordBefore && !line.Text.empty()) {
            line.Text += ' ';
            line.Confidence.push_back(1);
        }
        // A marker whose start was lost: the line starts with the first character heard.
        if (c && !timed)
            line.Time = c->Time, timed = true;
        char letter = '?';
        float sure = 0;
        if (k < marker.size()) {
            // The marker is known once the layout is: its confidence is the layout's.
            letter = static_cast<char>(marker[k]);
            sure = c ? std::max<float>(0.99f,
                                       c->Likelihood[static_cast<std::size_t>(SymbolOf(letter))])
                     : 0.99f;
        } else if (c && g.Hex[k]) {
            const double mass = HexMass(c->Likelihood);
            std::size_t bestSymbol = 0;
            for (std::size_t s = 0; s < kSymbolCount; ++s) {
                if (IsHexDigit(kMorse[s].Letter) && (!IsHexDigit(kMorse[bestSymbol].Letter) ||
                                                     c->Likelihood[s] > c->Likelihood[bestSymbol]))
                    bestSymbol = s;
            }
            letter = kMorse[bestSymbol].Letter;
            // Out of the hexadecimal digits it is this likely; a character that hardly sounded
            // like one at all stays doubtful however it ranks among them.
            sure = static_cast<float>(c->Likelihood[bestSymbol] / std::max(mass, 1e-9));
            if (mass < 0.9)
                sure = std::min(sure, static_cast<float>(mass));
            sure = std::min(sure, c->Cap);
        } else if (c) {
            letter = c->Letter();
            sure = c->Confidence();
        } else if (g.Hex[k]) {
            letter = '0';  // never heard: a digit, and doubtful
        }
        line.Text += letter;
        line.Confidence.push_back(sure);
        line.FrameConfidence[k] = sure;
    }
    // Many doubtful digits mean a frame heard too badly to trust any of it: a character
    // lost or added somewhere shifts the rest, which then reads sure and wrong.
    std::size_t digits = 0, doubtful = 0;
    for (std::size_t k = 0; k < length; ++k) {
        if (!g.Hex[k])
            continue;
        ++digits;
        doubtful += !(line.FrameConfidence[k] >= kSureConfidence);
    }
    // A marker letter that tells this layout from another, heard unsure or not at all, puts
    // the layout itself in doubt, and with it how every slot is read.
    for (std::size_t k = 0; k < marker.size(); ++k) {
        const long j = match.MarkerAt + static_cast<long>(k);
        const int s = SymbolOf(static_cast<char>(marker[k]));
        const float heardAs =
            j >= 0 && j < n && s >= 0
                ? heard[static_cast<std::size_t>(j)].Likelihood[static_cast<std::size_t>(s)]
                : 0.0f;
        bool tells = false;
        for (const FrameGrammar& other : FrameGrammars())
            tells = tells || (other.Table != g.Table && (k >= other.Table->Marker.size() ||
                                                         other.Table->Marker[k] != marker[k]));
        if (tells && heardAs < kSureConfidence)
            doubtful = digits;
    }
    if (doubtful * 4 >= digits) {
        for (float& f : line.FrameConfidence)
            f = std::min(f, 0.5f);
        std::size_t k = 0;
        for (std::size_t i = line.FrameStart; i < line.Text.size(); ++i) {
            if (line.Text[i] != ' ' && k++ >= marker.size())
                line.Confidence[i] = std::min(line.Confidence[i], 0.5f);
        }
    }
    return line;
}

DecodedLine TextLine(const std::vector<HeardCharacter>& heard, std::size_t from, std::size_t to)
{
    DecodedLine line;
    for (std::size_t j = from; j < to && j < heard.size(); ++j) {
        if (line.Text.empty())
            line.Time = heard[j].Time;
        else if (heard[j].WordBefore) {
            line.Text += ' ';
            line.Confidence.push_back(1);
        }
        line.Text += heard[j].Letter();
        line.Confidence.push_back(heard[j].Confidence());
    }
    return line;
}

Doubt DoubtOf(const DecodedLine& line)
{
    Doubt doubt;
    if (!line.Layout)
        return doubt;
    const auto doubtful = [&line](int position) {
        const auto k = static_cast<std::size_t>(position - 1);
        // Written so that a confidence that is not a number is doubtful too.
        return k >= line.FrameConfidence.size() || !(line.FrameConfidence[k] >= kSureConfidence);
    };
    for (int s = 0; s < kSlotCount; ++s) {
        const Field& f = line.Layout->Slots[static_cast<std::size_t>(s)].Source;
        bool any = false;
        for (int k = 0; k < f.Width(); ++k)
            any = any || doubtful(f.Position + k);
        if (any)
            doubt.Slots.push_back(s);
    }
    for (const FrameGrammar& g : FrameGrammars()) {
        if (g.Table != line.Layout)
            continue;
        for (std::size_t k = 0; k < g.Title.size(); ++k)
            doubt.Title = doubt.Title || (g.Title[k] && doubtful(static_cast<int>(k) + 1));
    }
    return doubt;
}

}  // namespace orvens::audio
