#pragma once
// CW from sound into the paste box: a recording read in pieces as a log is, and a sound card
// decoded on a thread of its own, whose lines come to the window as a followed log's do. Both
// note the doubtful values of each frame they hear.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>

#include "model/frame_doubts.h"
#include "shell/log_loading.h"

namespace orvens {

namespace audio {
class RecordingReader;
class SoundInput;
struct DecodedLine;
}  // namespace audio

// Whether the file starts like a recording (by its content, whatever its name).
bool IsRecordingFile(const QString& path);

// Notes the doubts of a decoder line's frame, if it holds one.
void NoteDoubts(const audio::DecodedLine& heard, FrameDoubts& doubts);

// The decoder lines of `reader`'s recording, as a CW decoder's log would hold them, in pieces
// for LogLoading. `start`: the recording's start in seconds since 1970, if known. The text
// grows past `limit` bytes: the piece fails, and `reason` says why. `reader`, `doubts`,
// `reason` and `lines` (counted) must outlive the source.
PieceSource RecordingPieces(audio::RecordingReader& reader, std::optional<double> start,
                            FrameDoubts& doubts, qint64 limit, QString* reason,
                            std::int64_t* lines);

// A tone being decoded, as the status line shows it.
struct HeardTone {
    double Hz = 0;
    double Wpm = 0;
    double SnrDb = 0;
};

class SoundListener : public QObject {
    Q_OBJECT
public:
    // Decodes `input` from now on, on a thread of its own; `doubts` (read and written on the
    // window's thread only) must outlive the listener.
    SoundListener(std::unique_ptr<audio::SoundInput> input, FrameDoubts& doubts,
                  QObject* parent = nullptr);
    // Stops the thread: lines still open are dropped with it.
    ~SoundListener() override;

    QString Device() const { return device_; }
    // Decodes only the tone at `hz`; none: every tone found.
    void Pin(std::optional<double> hz);
    std::optional<double> Pinned() const { return pinned_; }

    // The band's rows kept for the waterfall: one each kRowSeconds.
    static constexpr double kRowSeconds = 0.1;

signals:
    // Completed decoder lines, each ended by LF, dated by the computer's clock, with the doubts
    // of their frames.
    void LinesHeard(const QString& lines, const orvens::FrameDoubts& doubts);
    // The tones being decoded now (none: nothing heard yet), about twice a second.
    void TonesHeard(const std::vector<HeardTone>& tones);
    // The band's spectrum, dB from lowHz to highHz, once per kRowSeconds.
    void SpectrumRow(double lowHz, double highHz, const std::vector<float>& db);
    // The sound card failed; the thread has ended.
    void Failed(const QString& reason);

private:
    void Run();

    std::unique_ptr<audio::SoundInput> input_;
    FrameDoubts& doubts_;
    QString device_;
    std::optional<double> pinned_;
    std::mutex pinLock_;
    std::optional<std::optional<double>> pinAsked_;  // for the thread to take
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace orvens
