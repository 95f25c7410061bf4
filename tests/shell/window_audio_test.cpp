// Sound through the window: recordings opened as logs are, doubtful values marked, and a sound
// card decoded live from a PulseAudio server of the test's own.

#include <optional>
#include <random>
#include <vector>

#include <QDockWidget>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "archive/reception.h"
#include "archive/sqlite_archive.h"
#include "audio/cw_decoder.h"
#include "decoding/layouts.h"
#include "null_sink.h"
#include "shell/window_archive.h"
#include "tests/audio/test_signal.h"
#include "view/record_view.h"
#include "view/waterfall.h"
#include "window_fixture.h"

namespace orvens::testing {
namespace {

using audio::testing::Keyed;
using audio::testing::TestSignal;

// Tests the window's sound handling, using synthetic Morse passes sampled at kRate. MakeRecording
// writes random frames to a WAV file and keeps what was sent. HeardFrames runs the same samples
// through audio::CwDecoder directly, which gives each frame's expected doubts. The WindowAudio
// fixture records message boxes instead of showing them and fails the test on any question. Tests
// then compare the record view, the status line, the transcript box and the archive against the
// sent text, the decoder's doubts or orvens-decode's output. ArchivedSound adds an archive file in
// the test's own folder and reads its stored frames back.
constexpr double kRate = 8000;

// A generated pass: `frames` sent one after another at `snr` dB, as a WAV file.
struct Recording {
    QString Path;
    // Frames in the order they were sent; the tests take the last space-separated word of a frame
    // as what Label4 shows.
    std::vector<std::string> Sent;
    // The rendered samples, the same ones written to Path, so HeardFrames decodes exactly what the
    // window opens.
    std::vector<float> Samples;
};

// The seed drives both the frame generator and TestSignal, so the same path, snr, frame count and
// seed always give the same recording; two tests use seed 11 at -5 dB and rely on that.
Recording MakeRecording(const QString& path, double snr, int frames, std::uint32_t seed)
{
    Recording recording{path, {}, {}};
    std::mt19937_64 random(seed);
    TestSignal signal(kRate, snr, seed);
    double at = 1;
    for (int i = 0; i < frames; ++i) {
        // Frames alternate between the first two layout tables: frames 0, 2 and 4 use table 0, and
        // frames 1, 3 and 5 use table 1.
        const LayoutTable& table = *kLayoutTables[std::size_t(i) % 2];
        recording.Sent.push_back(audio::testing::RandomFrame(table, random));
        // Add returns a position in the units of `at`; adding 3 leaves a gap before the next frame
        // starts. The 700 is the tone the live tests later expect near 700 Hz.
        at = signal.Add({recording.Sent.back(), at, 700}) + 3;
    }
    // Renders one unit past the last frame's end, so the final gap plus one unit of trailing
    // signal is included.
    recording.Samples = signal.Render(at + 1);
    // EXPECT rather than ASSERT, because this helper returns a value: a failed write is reported,
    // but the recording is still returned.
    EXPECT_TRUE(
        audio::testing::WriteWav(QFile::encodeName(path).toStdString(), recording.Samples, kRate));
    return recording;
}

// What the decoder makes of the samples: each frame's doubts, in order.
struct Heard {
    audio::Doubt Doubt;
};
// Only decoded lines with a layout count as frames. This is the same count the window is expected
// to show as records, so heard[i] lines up with record i + 1.
std::vector<Heard> HeardFrames(const std::vector<float>& samples)
{
    std::vector<Heard> heard;
    audio::CwDecoder decoder(kRate, [&heard](const audio::DecodedLine& line) {
        if (line.Layout)
            heard.push_back({audio::DoubtOf(line)});
    });
    // Finish flushes whatever the decoder still holds, so a frame at the very end of the samples
    // is reported too.
    decoder.Push(samples);
    decoder.Finish();
    return heard;
}

struct Message {
    QString title;
    QString text;
};

class WindowAudio : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Errors are collected in `messages` so each test can check their exact count and wording;
        // without this, a modal box would block the test.
        window->SetMessageBox([this](QMessageBox::Icon, const QString& title, const QString& text) {
            messages.push_back({title, text});
        });
        // No test here expects to be asked anything. Any question fails the test, and answering
        // false declines it.
        window->SetQuestion([this](const QString&, const QString& text, const QString&) {
            ADD_FAILURE() << "asked: " << text.toStdString();
            return false;
        });
    }
    // Checks for every slot that italic type and a tooltip starting with DoubtfulTip go together,
    // then returns the italic slots in ascending order, comparable with Doubt.Slots.
    std::vector<int> ItalicSlots() const
    {
        std::vector<int> marked;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            QLineEdit* box = Text1(slot);
            EXPECT_EQ(box->font().italic(), box->toolTip().startsWith(RecordView::DoubtfulTip()))
                << "slot " << slot;
            if (box->font().italic())
                marked.push_back(slot);
        }
        return marked;
    }
    QString Status() const { return Find<QLineEdit>(QStringLiteral("Text7"))->text(); }

    QTemporaryDir folder;
    std::vector<Message> messages;
};

TEST_F(WindowAudio, ARecordingOpensAsItsTranscript)
{
    // By content, whatever the name says; the start time from the name, as orvens-decode
    // takes it.
    const Recording recording =
        MakeRecording(folder.filePath(QStringLiteral("pass_20261213_101530Z.txt")), 12, 2, 3);
    ASSERT_TRUE(window->OpenLogAsked(recording.Path));
    EXPECT_TRUE(messages.empty());

    QProcess decode;
    // The window's transcript must match the command-line decoder's --transcript output byte for
    // byte; the 60 s limit covers the decode itself.
    decode.start(QStringLiteral(ORVENS_DECODE_PROGRAM),
                 {QStringLiteral("--transcript"), recording.Path});
    ASSERT_TRUE(decode.waitForFinished(60000));
    EXPECT_EQ(Text8()->toPlainText(), QString::fromUtf8(decode.readAllStandardOutput()));

    ASSERT_EQ(window->Records().RecordCount(), 2);
    EXPECT_EQ(Counter(), "#1 / 2");
    // rfind finds the last space; if a frame had none, npos + 1 wraps to 0 and the whole frame
    // would be compared.
    EXPECT_EQ(Label("Label4"),
              QString::fromStdString(recording.Sent[0].substr(recording.Sent[0].rfind(' ') + 1)));
    EXPECT_TRUE(ItalicSlots().empty());
    EXPECT_EQ(Status(),
              "Opened pass_20261213_101530Z.txt: 2 lines heard, 2 records; starts "
              "2026-12-13 10:15:30 UTC (from the file name)");
    EXPECT_TRUE(window->windowTitle().startsWith("pass_20261213_101530Z.txt - "));
    EXPECT_EQ(LastingSettings().RecentFiles().value(0), recording.Path);
    // One step to undo, as a log's.
    Text8()->undo();
    EXPECT_TRUE(Text8()->toPlainText().isEmpty());
}

TEST_F(WindowAudio, ACancelledRecordingLeavesTheBoxAsItWas)
{
    // Minutes of sound: decoded in several slices, the window answering between them.
    const Recording recording =
        MakeRecording(folder.filePath(QStringLiteral("long.wav")), 12, 6, 9);
    // A line already in the box shows that a cancelled open restores the earlier text rather than
    // clearing it.
    PasteLines(LineA());
    const QString before = Text8()->toPlainText();
    int slices = 0;
    QTimer timer;
    // A zero-interval timer fires each time the event loop runs, which here means between decoding
    // slices inside OpenLog. It cancels on the second firing that finds the progress dialog, so at
    // least two slices must exist.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("LoadProgress"));
        if (progress && ++slices == 2)
            progress->cancel();
    });
    timer.start(0);
    EXPECT_FALSE(window->OpenLog(recording.Path));
    ASSERT_GE(slices, 2) << "decoded in fewer slices";
    EXPECT_EQ(Text8()->toPlainText(), before);
    EXPECT_EQ(window->Records().RecordCount(), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowAudio, ABrokenRecordingSaysWhyAndChangesNothing)
{
    PasteLines(LineA());
    const QString path = folder.filePath(QStringLiteral("bad.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0\0\0\0\0\0\0", 28));
    file.close();
    EXPECT_FALSE(window->OpenLogAsked(path));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_TRUE(messages[0].text.startsWith("Cannot open ") &&
                messages[0].text.contains(QStringLiteral("bad.wav: ")))
        << messages[0].text.toStdString();
    // The failed open leaves the earlier pasted line exactly as it was.
    EXPECT_EQ(Text8()->toPlainText(), LineA());
}

TEST_F(WindowAudio, DoubtfulValuesAreMarkedWhileTheirFrameReadsAsHeard)
{
    // Weak enough that some characters are unsure, strong enough that frames come through.
    const Recording recording =
        MakeRecording(folder.filePath(QStringLiteral("weak.wav")), -5, 8, 11);
    const std::vector<Heard> heard = HeardFrames(recording.Samples);
    ASSERT_TRUE(window->OpenLog(recording.Path));
    ASSERT_EQ(window->Records().RecordCount(), int(heard.size()));

    // -1 means no record with a doubtful slot has been seen yet; afterwards it holds the index of
    // the first such record.
    int doubtful = -1;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        // The scroll value is 1-based: value i + 1 shows record i, heard[i].
        HScroll1()->setValue(int(i) + 1);
        EXPECT_EQ(ItalicSlots(), heard[i].Doubt.Slots) << "record " << i + 1;
        EXPECT_EQ(Find<QLabel>(QStringLiteral("Label3"))->font().italic(), heard[i].Doubt.Title);
        if (doubtful < 0 && !heard[i].Doubt.Slots.empty())
            doubtful = int(i);
    }
    ASSERT_GE(doubtful, 0) << "the recording should hold a doubtful value";

    // The user mends the frame's last character: its values are the user's now.
    HScroll1()->setValue(doubtful + 1);
    QTextCursor cursor(Text8()->document()->findBlockByNumber(doubtful));
    cursor.movePosition(QTextCursor::EndOfBlock);
    const QString last = cursor.block().text().right(1);
    cursor.deletePreviousChar();
    // Replacing the last character with a different digit (0 becomes 1, anything else becomes 0)
    // makes sure the text really changes, so the frame is no longer the one that was heard.
    cursor.insertText(last == QStringLiteral("0") ? QStringLiteral("1") : QStringLiteral("0"));
    HScroll1()->setValue(doubtful + 1);
    EXPECT_TRUE(ItalicSlots().empty());
    // Undone, it reads as it was heard again.
    Text8()->undo();
    Text8()->undo();
    HScroll1()->setValue(doubtful + 1);
    EXPECT_EQ(ItalicSlots(), heard[std::size_t(doubtful)].Doubt.Slots);
}

TEST_F(WindowAudio, ListensToASoundCard)
{
    NullSink sink;
    // Each live test needs its own PulseAudio null sink; without a server the test is skipped, not
    // failed.
    if (!sink.Ready())
        GTEST_SKIP() << "no PulseAudio server";
    const Recording recording =
        MakeRecording(folder.filePath(QStringLiteral("live.wav")), 15, 1, 5);

    // What the user typed stays, as with following.
    PasteLines(LineA());
    // An unknown device gives exactly one error message and leaves the window not listening, with
    // the pasted line kept.
    EXPECT_FALSE(window->ListenAudio(QStringLiteral("no_such_device")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("Cannot listen to no_such_device: "));
    EXPECT_FALSE(window->Listening());

    ASSERT_TRUE(window->ListenAudio(QStringLiteral("radio.monitor")));
    EXPECT_TRUE(Action("MenuFileStopListening")->isEnabled());
    auto* dock = Find<QDockWidget>(QStringLiteral("WaterfallDock"));
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(Status().startsWith("Listening to radio.monitor: 1 record; "));

    QStringList statuses;
    QObject::connect(Find<QLineEdit>(QStringLiteral("Text7")), &QLineEdit::textChanged,
                     [&statuses](const QString& text) { statuses << text; });
    HScroll1()->setValue(1);  // on the last record: the new one is shown when it comes
    sink.Play(recording.Path);
    // Playback into the sink runs in real time, so the wait allows up to 30 s for the single frame
    // to be decoded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Records().RecordCount() == 2; }, 30000));
    EXPECT_EQ(Counter(), "#2 / 2");
    const std::string& sent = recording.Sent[0];
    EXPECT_EQ(Label("Label4"), QString::fromStdString(sent.substr(sent.rfind(' ') + 1)));
    EXPECT_TRUE(Text8()->toPlainText().startsWith(LineA() + "\n"));
    // Decoded live lines are appended without an undo step, so the user cannot undo away what was
    // heard.
    EXPECT_FALSE(Text8()->document()->isUndoAvailable());
    EXPECT_TRUE(Status().startsWith("Listening to radio.monitor: 2 records; "));
    // The tone, speed and SNR were shown while it was heard.
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
        // The pattern accepts a tone of 690-709 Hz around the 700 that was sent, 19-21 WPM, and
        // any whole-number SNR, and matches either "record" or "records".
        static const QRegularExpression tone(
            QStringLiteral(": \\d+ records?; (69\\d|70\\d) Hz, "
                           "(19|20|21) WPM, SNR -?\\d+ dB"));
        return tone.match(s).hasMatch();
    })) << statuses.join('\n').toStdString();

    // A click on the strip holds the decoder to that tone; a second lets it go.
    Waterfall* strip = window->WaterfallStrip();
    // Clicks at the strip's x position for 700 Hz, halfway down; the pinned tone must land within
    // 15 Hz of that.
    const QPoint at(strip->XOf(700), strip->height() / 2);
    QTest::mouseClick(strip, Qt::LeftButton, {}, at);
    ASSERT_TRUE(strip->Pinned());
    EXPECT_NEAR(*strip->Pinned(), 700, 15);
    EXPECT_TRUE(Status().contains(QStringLiteral("; held to ")));
    QTest::mouseClick(strip, Qt::LeftButton, {}, at);
    EXPECT_FALSE(strip->Pinned());
    EXPECT_FALSE(Status().contains(QStringLiteral("held")));

    window->StopListening();
    EXPECT_FALSE(window->Listening());
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(Action("MenuFileStopListening")->isEnabled());
    EXPECT_EQ(Status(), "Stopped listening to radio.monitor: 2 records");
}

TEST_F(WindowAudio, ListeningEndsCleanlyWhenTheSoundServerFails)
{
    // The listener notices a server that died by itself; the user can stop at once while a
    // read is under way, even one the server never answers: the window is not held up.
    enum class Fault { DiesNoticed, DiesStopped, HangsStopped };
    // Each fault gets a fresh sink while the window is reused, so messages from the previous case
    // are cleared first.
    for (const Fault fault : {Fault::DiesNoticed, Fault::DiesStopped, Fault::HangsStopped}) {
        SCOPED_TRACE(int(fault));
        messages.clear();
        NullSink sink;
        if (!sink.Ready())
            GTEST_SKIP() << "no PulseAudio server";
        ASSERT_TRUE(window->ListenAudio(QStringLiteral("radio.monitor")));
        // Gives the listener time to be in a read before the server is frozen or killed.
        QTest::qWait(300);
        if (fault == Fault::HangsStopped)
            sink.Freeze(true);
        else
            sink.Kill();
        if (fault == Fault::DiesNoticed) {
            // When the server dies by itself, the window must notice within 10 s and report it
            // once; the status line shows the same text as the message.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Listening(); }, 10000));
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].text.startsWith("Stopped listening to radio.monitor: "))
                << messages[0].text.toStdString();
            EXPECT_EQ(Status(), messages[0].text);
            EXPECT_FALSE(Action("MenuFileStopListening")->isEnabled());
        } else {
            if (fault == Fault::HangsStopped)
                QTest::qWait(200);  // the listener is waiting on the server
            window->StopListening();
            EXPECT_EQ(Status(), "Stopped listening to radio.monitor: 0 records");
            EXPECT_TRUE(messages.empty());
        }
        // Joins the listener's thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window->Listening());
    }
}

// Archiving on: what is heard from sound is stored with the doubtful slots the window marks.
class ArchivedSound : public WindowAudio {
protected:
    void TurnOn()
    {
        // ASSERT inside a void helper ends only this helper, but the test is still marked failed,
        // with the status line explaining the refused setup.
        ASSERT_TRUE(window->Archive().SetSetup({true, QStringLiteral("DL1ABC"), ArchiveFile()}))
            << Status().toStdString();
    }
    QString ArchiveFile() const { return folder.filePath(QStringLiteral("station.sqlite")); }
    std::vector<archive::ArchivedFrame> Stored() const
    {
        // Settle lets pending archive writes land, so the file read next holds everything stored
        // so far.
        window->Archive().Settle();
        archive::SqliteArchive store(ArchiveFile().toStdString());
        std::vector<archive::ArchivedFrame> frames;
        store.ForEach({}, [&frames](const archive::ArchivedFrame& f) { frames.push_back(f); });
        return frames;
    }
    // The doubtful slots the window marks for `frame`, as the archive writes them.
    std::string WindowDoubts(const std::string& frame) const
    {
        const std::optional<FrameDoubt> doubt =
            window->Doubts().Find(QString::fromStdString(frame).toStdU32String());
        if (!doubt)
            return {};
        records::Uncertainty uncertainty{{}, doubt->Title};
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (doubt->Slot(slot))
                uncertainty.Slots.push_back(slot);
        }
        return archive::DoubtfulText(uncertainty);
    }
};

TEST_F(ArchivedSound, AnOpenedRecordingIsStoredWithItsDoubts)
{
    const Recording recording =
        MakeRecording(folder.filePath(QStringLiteral("weak.wav")), -5, 8, 11);
    const std::vector<Heard> heard = HeardFrames(recording.Samples);
    TurnOn();
    ASSERT_TRUE(window->OpenLog(recording.Path));
    const auto frames = Stored();
    ASSERT_EQ(frames.size(), heard.size());
    bool anyDoubt = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string expected =
            archive::DoubtfulText({heard[i].Doubt.Slots, heard[i].Doubt.Title});
        // value_or turns an absent Doubtful into an empty string, so a frame stored without doubts
        // equals the empty text expected for it.
        EXPECT_EQ(frames[i].First.Doubtful.value_or(std::string()), expected) << "frame " << i + 1;
        EXPECT_EQ(frames[i].First.Source, recording.Path.toStdString());
        anyDoubt = anyDoubt || !expected.empty();
    }
    EXPECT_TRUE(anyDoubt) << "the recording should hold a doubtful value";
}

TEST_F(ArchivedSound, WhatIsHeardLiveIsStoredAsItArrives)
{
    NullSink sink;
    if (!sink.Ready())
        GTEST_SKIP() << "no PulseAudio server";
    // At 0 dB the single frame may take longer to be decoded, hence the 45 s wait below.
    const Recording recording = MakeRecording(folder.filePath(QStringLiteral("live.wav")), 0, 1, 7);
    TurnOn();
    ASSERT_TRUE(window->ListenAudio(QStringLiteral("radio.monitor")));
    sink.Play(recording.Path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Records().RecordCount() == 1; }, 45000));
    // Read while still listening, so the stored frame is taken before the listener stops.
    const auto frames = Stored();
    window->StopListening();
    // The listener ends while the sound server still runs: the server goes with this test's
    // scope, before the window does, and a client whose server vanishes mid-read can hang.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(frames.size(), 1u);
    for (const archive::ArchivedFrame& frame : frames) {
        EXPECT_EQ(frame.First.Source, "radio.monitor");
        EXPECT_EQ(frame.Stations, std::vector<std::string>{"DL1ABC"});
        EXPECT_EQ(frame.First.Doubtful.value_or(std::string()), WindowDoubts(frame.First.Frame))
            << frame.First.Frame;
    }
}

}  // namespace
}  // namespace orvens::testing
