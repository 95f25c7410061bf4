#pragma once
// Turns the characters heard in one transmission into a decoder line, reading a beacon frame
// as its layout asks: a marker recognised from a damaged start, hexadecimal positions read as
// the likeliest hexadecimal digit, and the frame's full length.

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/cw_decoder.h"
#include "audio/morse.h"

namespace orvens::audio {

struct HeardCharacter {
    Posterior Likelihood{};   // over kMorse
    double Time = 0;          // of its first element, seconds from the stream's start
    bool WordBefore = false;  // a word gap came before it
    float Cap = 1;            // at most this sure, whatever its likelihoods say (a repaired count)
    char Letter() const;      // the likeliest one
    float Confidence() const;
};

struct FrameMatch {
    const FrameGrammar* Grammar = nullptr;
    long MarkerAt = 0;  // index of the marker's first character; negative when its start was lost
    double MarkerScore = 0;  // log-likelihood of its marker
    double Score = 0;        // and of its hexadecimal positions heard so far
    bool Complete = false;   // every character of the frame has been heard
};

// The likeliest frame of each layout in `heard`: the best marker first, then the best
// hexadecimal digits.
std::vector<FrameMatch> FrameCandidates(const std::vector<HeardCharacter>& heard);
// Of those, the one whose length fits the `count` characters heard (unless its marker reads
// far worse than another's), else the best marker.
std::optional<FrameMatch> ChooseFrame(const std::vector<FrameMatch>& candidates, std::size_t count);
inline std::optional<FrameMatch> FindFrame(const std::vector<HeardCharacter>& heard)
{
    return ChooseFrame(FrameCandidates(heard), heard.size());
}

// Whether the characters from `from` on may start a frame's marker.
bool StartsMarker(const std::vector<HeardCharacter>& heard, std::size_t from);

// The frame's line: the frame's characters only, with the best reading where unsure.
DecodedLine FrameLine(const std::vector<HeardCharacter>& heard, const FrameMatch& match);
// A line of other text.
DecodedLine TextLine(const std::vector<HeardCharacter>& heard, std::size_t from, std::size_t to);

}  // namespace orvens::audio
