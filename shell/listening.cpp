/*
 * Runs a CW decoder over sound and turns the lines it hears into transcript text, noting each
 * frame's doubts. For a recording, RecordingPieces returns a pull function. Each call reads
 * samples, pushes them into a decoder whose line callback gathers text into shared state, then
 * hands that text out with a progress figure. For a sound card, SoundListener loops on its own
 * thread and posts lines, averaged spectrum rows and tone status back to the object's thread
 * through queued calls. Pin passes a requested tone to the loop under a mutex.
 */
#include "shell/listening.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include "audio/cw_decoder.h"
#include "audio/recording_reader.h"
#include "audio/sound_input.h"
#include "audio/start_time.h"
#include "decoding/line_scanner.h"

namespace orvens {

namespace {

// The frame of a decoder line that holds one, as the records read it: upper case, without
// spaces, from its marker to the layout's frame length.
std::u32string FrameOf(const audio::DecodedLine& heard)
{
    std::u32string frame;
    // A line without a layout holds no frame, so the result is empty.
    if (!heard.Layout)
        return frame;
    const auto length = static_cast<std::size_t>(heard.Layout->FrameLength);
    // Starts at FrameStart, skips spaces and stops once FrameLength characters are gathered or the
    // text ends: with FrameLength 4, "a b c d e" gives the four characters a, b, c, d,
    // upper-cased.
    for (std::size_t i = heard.FrameStart; i < heard.Text.size() && frame.size() < length; ++i) {
        if (heard.Text[i] != ' ')
            frame += UpperCaseOf(static_cast<unsigned char>(heard.Text[i]));
    }
    return frame;
}

QString LineText(const audio::DecodedLine& heard, std::optional<double> start)
{
    // The LF lets lines be concatenated as they are heard.
    return QString::fromStdString(audio::TranscriptLine(heard.Time, heard.Text, start)) +
           QLatin1Char('\n');
}

double Now()
{
    // Wall-clock seconds since the epoch, used as the start for live lines.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool IsRecordingFile(const QString& path)
{
    // Only a regular file is looked into: reading a FIFO or a device would hold the window up.
    return QFileInfo(path).isFile() &&
           audio::FileLooksLikeRecording(QFile::encodeName(path).toStdString());
}

void NoteDoubts(const audio::DecodedLine& heard, FrameDoubts& doubts)
{
    const audio::Doubt doubt = audio::DoubtOf(heard);
    // Lines with no doubtful slot and no title leave doubts unchanged.
    if (!doubt.Slots.empty() || doubt.Title)
        doubts.Add(FrameOf(heard), doubt.Slots, doubt.Title);
}

PieceSource RecordingPieces(audio::RecordingReader& reader, std::optional<double> start,
                            FrameDoubts& doubts, qint64 limit, QString* reason, std::int64_t* lines)
{
    // The state is shared by the decoder's callback and the returned function. The callback holds
    // a raw pointer because the decoder is a member of the state, so a shared_ptr there would keep
    // the state alive through itself.
    struct State {
        std::unique_ptr<audio::CwDecoder> decoder;
        QString heard;  // lines not yet handed out
        qint64 size = 0;
        std::int64_t read = 0;
        std::int64_t frames = 1;
    };
    auto state = std::make_shared<State>();
    // At least 1, so the permille division never divides by zero for an empty recording.
    state->frames = std::max<std::int64_t>(reader.Frames(), 1);
    State* raw = state.get();
    state->decoder = std::make_unique<audio::CwDecoder>(
        reader.SampleRate(), [raw, start, &doubts, lines](const audio::DecodedLine& heard) {
            NoteDoubts(heard, doubts);
            raw->heard += LineText(heard, start);
            ++*lines;
        });
    return [&reader, state, limit, reason](qsizetype want) {
        LogPiece piece;
        // The loader asks for bytes of a text; a sample costs the decoder about what a byte
        // costs the box.
        const auto frames = static_cast<std::size_t>(std::clamp<qsizetype>(want, 1024, 1 << 20));
        const std::vector<float>& samples = reader.Read(frames);
        // With no samples left, Finish lets the decoder hand out lines still open, and their text
        // goes into this last piece.
        if (samples.empty()) {
            state->decoder->Finish();
            piece.Last = true;
        } else {
            state->decoder->Push(samples);
            state->read += static_cast<std::int64_t>(samples.size());
        }
        // size counts all text handed out so far, including this piece, in QString characters.
        state->size += state->heard.size();
        if (state->size > limit) {
            *reason = QStringLiteral("its text would be larger than %1 MB").arg(limit >> 20);
            piece.Failed = true;
            return piece;
        }
        piece.Text = std::move(state->heard);
        // The moved-from string is made empty before the callback appends to it again.
        state->heard.clear();
        // Capped at 999 even when every frame is read: 48000 of 96000 frames gives 500.
        piece.Permille = int(std::min<std::int64_t>(state->read * 1000 / state->frames, 999));
        return piece;
    };
}

SoundListener::SoundListener(std::unique_ptr<audio::SoundInput> input, FrameDoubts& doubts,
                             QObject* parent)
    : QObject(parent),
      input_(std::move(input)),
      doubts_(doubts),
      device_(QString::fromStdString(input_->DeviceName()))
{
    // Started in the body, when every member Run reads is already set.
    thread_ = std::thread([this] { Run(); });
}

SoundListener::~SoundListener()
{
    // Run checks stop_ once per pass, so join waits for the current Read to return.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void SoundListener::Pin(std::optional<double> hz)
{
    pinned_ = hz;
    std::lock_guard lock(pinLock_);
    // The outer optional means a change is waiting, and the inner one holds the tone or none.
    // pinned_ answers Pinned without waiting for the thread.
    pinAsked_ = hz;
}

void SoundListener::Run()
{
    const double start = Now();
    // The callback runs on the decoder thread. Text, frame and doubt are captured by value, and
    // the queued lambda runs them on the listener's thread.
    audio::CwDecoder decoder(input_->SampleRate(), [this, start](const audio::DecodedLine& heard) {
        const audio::Doubt doubt = audio::DoubtOf(heard);
        QMetaObject::invokeMethod(
            this,
            [this, text = LineText(heard, start), frame = FrameOf(heard), doubt] {
                // A fresh FrameDoubts per line is merged into doubts_ and also sent alone, so
                // receivers get just this line's doubts.
                FrameDoubts heard;
                heard.Add(frame, doubt.Slots, doubt.Title);
                doubts_.Merge(heard);
                emit LinesHeard(text, heard);
            },
            Qt::QueuedConnection);
    });
    std::vector<float> samples;
    std::vector<double> power;  // of each bin, summed since the last row went out
    int summed = 0;
    double lowHz = 0, highHz = 0, lastRow = 0, lastTones = 0, lastSpectrum = -1;
    while (!stop_) {
        // On a failed Read the loop ends after posting Failed, and the destructor's join then
        // returns at once.
        if (!input_->Read(samples)) {
            QMetaObject::invokeMethod(
                this, [this, why = QString::fromStdString(input_->Error())] { emit Failed(why); },
                Qt::QueuedConnection);
            return;
        }
        {
            // The request is taken and reset under the lock, so each Pin reaches the decoder once,
            // before the next samples are pushed.
            std::lock_guard lock(pinLock_);
            if (pinAsked_) {
                decoder.PinTone(*pinAsked_);
                pinAsked_.reset();
            }
        }
        decoder.Push(samples);
        // A row is the mean power of the spectra since the last: steadier noise than any one.
        const audio::SpectrumRow& spectrum = decoder.Spectrum();
        // Spectrum is read after every Push. A changed Time marks a new spectrum, so none is
        // summed twice.
        if (spectrum.Time != lastSpectrum && !spectrum.Db.empty()) {
            lastSpectrum = spectrum.Time;
            // A change in the number of bins restarts the sum.
            if (power.size() != spectrum.Db.size()) {
                power.assign(spectrum.Db.size(), 0.0);
                summed = 0;
            }
            for (std::size_t i = 0; i < power.size(); ++i)
                power[i] += std::pow(10.0, spectrum.Db[i] / 10.0);
            ++summed;
            lowHz = spectrum.LowHz;
            highHz = spectrum.HighHz;
        }
        const double now = decoder.Time();
        if (summed > 0 && now - lastRow >= kRowSeconds) {
            lastRow = now;
            std::vector<float> db(power.size());
            for (std::size_t i = 0; i < power.size(); ++i)
                db[i] = float(10 * std::log10(power[i] / summed + 1e-20));
            QMetaObject::invokeMethod(
                this,
                [this, lowHz, highHz, db = std::move(db)] { emit SpectrumRow(lowHz, highHz, db); },
                Qt::QueuedConnection);
            std::fill(power.begin(), power.end(), 0.0);
            summed = 0;
        }
        // Posted every half second of decoder time, even when no tone is heard.
        if (now - lastTones >= 0.5) {
            lastTones = now;
            std::vector<HeardTone> tones;
            for (const audio::ToneStatus& tone : decoder.Status())
                tones.push_back({tone.Hz, tone.Wpm, tone.SnrDb});
            QMetaObject::invokeMethod(
                this, [this, tones = std::move(tones)] { emit TonesHeard(tones); },
                Qt::QueuedConnection);
        }
    }
    // Stopped by the window: what is still open is dropped, the window no longer takes lines.
}

}  // namespace orvens
