#pragma once
// The main window: paste box, slot panel, record navigator, slot chart, screenshot button and
// menus. The records are the frames of the paste box's text; each change of it refreshes the
// view.

#include <functional>
#include <memory>

#include <QMainWindow>
#include <QPointer>

#include "configuration/configuration.h"
#include "export/screenshot.h"
#include "model/text_records.h"
#include "shell/export_dialog.h"
#include "shell/info_dialog.h"
#include "shell/lasting_settings.h"
#include "shell/listening.h"
#include "shell/log_follower.h"
#include "shell/log_loading.h"
#include "view/chart_window.h"
#include "view/record_view.h"
#include "view/records_window.h"

class QAction;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPlainTextEdit;
class QScreen;
class QPushButton;

namespace orvens {
class ChartWindowHolder;
class MainMenus;
class RecordsTableHolder;
class SlicedEdit;
class SlotLimitsKeeper;
class WindowArchive;
class Waterfall;
}  // namespace orvens

namespace orvens {

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    // `applicationFolder` holds the configuration file; empty means the executable's folder.
    explicit Form1(const QString& applicationFolder = QString(), QWidget* parent = nullptr);
    ~Form1() override;

    // What conf.ini set at start.
    const Configuration& Config() const { return config_; }
    Screenshot& ScreenshotExport() { return *screenshot_; }

    // The window's inner area under the menu bar, as a screenshot copies it. It grows with the
    // window; below its smallest size the window shows scroll bars instead.
    QWidget* InnerArea() const { return inner_; }
    // The window's size at its design size: the inner area of the design and the menu bar.
    QSize DesignSize() const;

    // The title of the design, shown after the open log's name.
    static QString DesignTitle();

    // For a picture taken from a script: the window opens at its design size whatever the
    // screen, and reads and writes none of the settings that last (place, size, folder,
    // recent files). Set before the window is first shown.
    void SetScripted(bool scripted);

    // The records of the paste box's text.
    const TextRecords& Records() const { return *records_; }
    RecordView& View() { return *view_; }

    // The open Info dialog, or nullptr.
    Info* InfoDialog() const { return info_; }

    // The records' change handler (the design's paste box change): refreshes the view.
    void Text8Change();

    // Counter, scroll range, shown record, slot 0 selected, slot 0 charted.
    void Refresh();

    // Shows the one Info dialog, loading it when it is not open.
    void ShowInfo();

    // Opens the chart window, or raises it when it is open; it charts the records of the
    // layout of the record on screen, and shows the record whose point is clicked.
    QWidget* ShowChartWindow();
    ChartWindow* Chart() const;

    // View -> Records: the table of every record, or raises it when it is open. Choosing a row
    // shows that record; the record on screen is the one selected there.
    QWidget* ShowRecordsTable();
    RecordsWindow* RecordsTableWindow() const;

    // File -> Archive... and View -> Archive...: what the window takes in is stored in the
    // archive when it is on; a frame chosen in the archive's chart is shown here, taken into
    // the box at its end unless it holds it already.
    WindowArchive& Archive() const { return *archive_; }
    void ShowArchivedFrame(const QString& line);

    // Ctrl+G: shows the record `where` names: "#N" or "N", or a time or date-time for the
    // first record received at or after it. False, changing nothing, when there is none.
    Q_INVOKABLE bool GoTo(const QString& where);

    // The slots' low and high limits, kept in the settings: a value outside them is red in the
    // panel, the records table and the chart window. EditLimits asks for one slot's.
    const SlotLimits& Limits() const;
    void SetLimits(const SlotLimits& limits);
    void EditLimits(FrameLayout layout, int slot);

    // The screenshot button: TakeScreenshot.
    void Command1Click();

    // Replaces the paste box's whole text with the log file at `path` (UTF-8, or UTF-16 with a
    // byte-order mark) as one change, so one pass runs. On failure it says why in a box titled
    // "Error", leaves the box and the records as they were, and returns false.
    bool OpenLog(const QString& path);
    // OpenLog as the user asks for it (File -> Open, a drop, a recent file, the command line):
    // a file that does not look like a text log is opened only when the user says so.
    bool OpenLogAsked(const QString& path);
    // Writes the records of the paste box's text, decoded once as orvens-decode decodes it, as
    // CSV, or as JSON Lines when the name ends in ".jsonl". On failure it says why in a box
    // titled "Error" and returns false; no partial file is left.
    bool ExportRecords(const QString& path);

    // Takes the log at `path` into the box as OpenLog does (up to its last line end), then
    // appends every line completed in the file to the end of the box, following truncation
    // and replacement as `orvens-decode --follow` does; a missing file is waited for. Stops an
    // earlier follow. Returns false, leaving the box as it was, when the file cannot be taken
    // (too large, or the user cancelled).
    bool FollowLog(const QString& path);
    // Ends following, if any, and says so in the status line.
    void StopFollowing();
    bool Following() const { return follower_ != nullptr; }

    // Decodes the sound card `device` (empty: the default input) live, appending its lines to
    // the box as following a log does, with the waterfall strip shown. Stops following and an
    // earlier listening. False, saying why in a box titled "Error", when it cannot be opened.
    Q_INVOKABLE bool ListenAudio(const QString& device);
    // Ends listening, if any, and says so in the status line.
    Q_INVOKABLE void StopListening();
    bool Listening() const { return listener_ != nullptr; }
    // The strip of the band shown while listening.
    Waterfall* WaterfallStrip() const { return waterfall_; }
    // The doubtful values of the frames heard from sound.
    const FrameDoubts& Doubts() const { return doubts_; }

    // Logs larger than this are refused; the box takes no more than this by following either.
    static constexpr qint64 kLargestLog = qint64{200} << 20;
    // A smaller limit, for tests.
    void SetLargestLog(qint64 bytes) { largestLog_ = bytes; }

    // Seams for tests and for the command line: how messages are shown (also the screenshot's),
    // how a file is chosen (`save` for the export; an empty answer cancels), and how a
    // question is asked (true when the user chose `yes`).
    void SetMessageBox(Screenshot::MessageBox messageBox);
    using FileDialog = std::function<QString(bool save, const QString& folder)>;
    void SetFileDialog(FileDialog dialog) { fileDialog_ = std::move(dialog); }
    using Question = orvens::Question;
    void SetQuestion(Question question) { question_ = std::move(question); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Replaces the box's text with the pieces of `next` as one change to undo (LogLoading),
    // then refreshes. False, with box and records as they were, when cancelled.
    bool LoadText(const PieceSource& next, const QString& name);
    // Lines from the followed file: not the user's edit, and not a step to undo.
    void AppendLines(const QString& lines);
    void RefreshAfterAppend();
    // After every change of the paste box: an undo or redo that stopped among a read log's
    // slices goes on over the rest of them, then the view follows.
    void PasteBoxChanged();
    void ShowFollowStatus();
    // The title names a file only while its text is in the box.
    void ForgetGoneFile();
    void EndFollowing();
    void MenuFileOpenClick();
    void MenuFileFollowClick();
    void MenuFileExportClick();
    // A recording given where a log is opened: its decoder lines replace the box's text.
    bool OpenRecording(const QString& path);
    void MenuFileListenClick();
    void AppendHeard(const QString& lines, const FrameDoubts& doubts);
    void ShowListenStatus();
    void EndListening();
    void BuildWaterfall();
    void ShowWaterfall(bool show);
    void OpenRecent(const QString& path);
    // After a log was opened: title, last folder, recent files.
    void LogOpened(const QString& path);
    void RememberFolder(const QString& folder);
    void RememberGeometry();
    // A record chosen in another window, shown when it is there.
    void ShowChosen(std::int64_t record);

    QString applicationFolder_;
    QWidget* inner_ = nullptr;
    MainMenus* menus_ = nullptr;
    WindowArchive* archive_ = nullptr;
    LastingSettings settings_;
    bool scripted_ = false;
    Configuration config_;
    QPlainTextEdit* text8_ = nullptr;
    SlicedEdit* slicedEdit_ = nullptr;  // of text8_'s document
    std::unique_ptr<TextRecords> records_;
    std::unique_ptr<RecordView> view_;
    QPushButton* command1_ = nullptr;
    QLineEdit* text7_ = nullptr;
    std::unique_ptr<Screenshot> screenshot_;
    QPointer<Info> info_;
    bool placed_ = false;
    bool refreshing_ = false;  // while the scroll range changes within a refresh
    Screenshot::MessageBox messageBox_;
    FileDialog fileDialog_;
    Question question_;
    QString lastFolder_;  // where the last log was opened or the records saved
    std::unique_ptr<LogFollower> follower_;
    QString followName_;  // as shown
    QString followNote_;  // what happened to the followed file
    QString followPath_;  // a followed file that was missing: recent once it has lines
    bool appending_ = false;
    qint64 largestLog_ = kLargestLog;
    bool loading_ = false;
    std::unique_ptr<LogLoading> loader_;
    ChartWindowHolder* charts_ = nullptr;
    RecordsTableHolder* tables_ = nullptr;
    SlotLimitsKeeper* limits_ = nullptr;
    QString openDialogTitle_ = QStringLiteral("Open");
    // The undo steps when the file named in the title was read in; -1: no file named.
    int openedUndoSteps_ = -1;
    QString openedName_;  // of the file opened last, as shown
    FrameDoubts doubts_;  // outlives the listener, which notes into it
    std::unique_ptr<SoundListener> listener_;
    std::vector<HeardTone> tones_;  // being decoded now
    QString listenNote_;
    QDockWidget* waterfallDock_ = nullptr;
    Waterfall* waterfall_ = nullptr;
    int waterfallGrow_ = 0;  // what the window grew by for the strip
};

}  // namespace orvens
