// The window's logs: opening one into the paste box, following one as it grows, and writing
// the box's records out; what the status line and the title say of them.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "export/record_export.h"
#include "files/safe_file.h"
#include "files/shown_name.h"
#include "shell/main_menus.h"
#include "shell/main_window.h"
#include "shell/text_check.h"
#include "shell/window_archive.h"

namespace orvens {

// A recent file that is gone is taken off the list, unless scripted, before the message; one that
// exists goes through the same text check as the Open menu.
void Form1::OpenRecent(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        if (!scripted_)
            settings_.RemoveRecentFile(path);
        messageBox_(QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("Cannot open %1: no such file. It is taken off the recent "
                                   "files.")
                        .arg(QDir::toNativeSeparators(path)));
        return;
    }
    OpenLogAsked(path);
}

// Recordings go to OpenRecording; a log must be a regular file no larger than largestLog_.
// Following and listening stop only once the file has opened, so a refused file leaves them
// running.
bool Form1::OpenLog(const QString& path)
{
    if (loading_)
        return false;  // a drop that came while a log is read in
    if (IsRecordingFile(path))
        return OpenRecording(path);
    QString reason;
    const QFileInfo info(path);
    // Only a regular file: a FIFO or a device would hold the window up, or never end.
    QFile file;
    // The size is checked only once the open succeeded: with largestLog_ at 16 MB (1 << 24), a 20
    // MB file is refused as larger than 16 MB.
    if (OpenRegularFile(path, file, &reason) && file.size() > largestLog_)
        reason = QStringLiteral("it is larger than %1 MB").arg(largestLog_ >> 20);
    const auto cannotOpen = [&] {
        messageBox_(QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("Cannot open %1: %2")
                        .arg(ShownName(QDir::toNativeSeparators(path)), reason));
        return false;
    };
    if (!reason.isEmpty())
        return cannotOpen();

    if (follower_)
        StopFollowing();
    StopListening();
    std::int64_t cutLines = 0;
    // LogFilePieces may fill reason and counts the lines it cut in cutLines; a failure with an
    // empty reason, as after a cancel, shows no message.
    const PieceSource next = LogFilePieces(file, largestLog_, &reason, &cutLines);
    if (!LoadText(next, ShownName(info.fileName())))
        return reason.isEmpty() ? false : cannotOpen();
    LogOpened(info.absoluteFilePath());
    // The archive takes the box's text rather than the file, so it holds what was decoded.
    archive_->Take(text8_->toPlainText(), info.absoluteFilePath(), WindowArchive::Piece::Whole);
    // A new file starts at its first record.
    view_->Controls().HScroll1->setValue(1);
    const int count = records_->RecordCount();
    const QString name = ShownName(info.fileName());
    // A cut note takes the place of the record count, so a shortened open is what the status line
    // says.
    if (cutLines > 0)
        text7_->setText(QStringLiteral("%1: %2").arg(name, CutLinesNote(cutLines)));
    else if (count == 0)
        text7_->setText(QStringLiteral("%1 holds no frame").arg(name));
    else
        text7_->setText(QStringLiteral("Opened %1: %2").arg(name, RecordsNote(count)));
    return true;
}

// Reads the pieces into the box through loader_ with loading_ set, so drops, heard or followed
// lines and other loads are turned away meanwhile. The shown record and charted slot are saved
// first: on a cancel the box is refreshed and both are put back; NothingTaken returns before any
// refresh.
bool Form1::LoadText(const PieceSource& next, const QString& name)
{
    if (loading_)
        return false;
    const RecordViewControls& c = view_->Controls();
    const int shownBefore = c.HScroll1->value();
    // ChartedSlot may be negative; max makes it 0, so the index used on a cancel is not negative.
    const int slotBefore = std::max(view_->ChartedSlot(), 0);
    loading_ = true;
    const LogLoading::Outcome outcome = loader_->Load(next, name, this);
    loading_ = false;
    if (outcome == LogLoading::Outcome::NothingTaken)
        return false;
    Refresh();
    if (outcome == LogLoading::Outcome::Cancelled) {
        c.Panel.Option1[std::size_t(slotBefore)]->setChecked(true);
        c.HScroll1->setValue(shownBefore);
        return false;
    }
    text8_->moveCursor(QTextCursor::Start);
    return true;
}

// Reads up to 64 KiB (1 << 16) at once and fills the box through LoadText, then starts the
// follower, whose later lines come through AppendLines. A file not there yet is waited for: the
// title names it and followPath_ keeps it until its first lines put it in the recent files.
bool Form1::FollowLog(const QString& path)
{
    if (loading_)
        return false;
    const QFileInfo info(path);
    const auto tooLarge = [&] {
        messageBox_(QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("Cannot follow %1: it is larger than %2 MB")
                        .arg(ShownName(QDir::toNativeSeparators(path)))
                        .arg(largestLog_ >> 20));
        return false;
    };
    // What is there already goes into the box at once, as Open would take it.
    if (info.isFile() && info.size() > largestLog_)
        return tooLarge();
    if (follower_)
        EndFollowing();
    EndListening();
    auto follower = std::make_unique<LogFollower>(path);
    followName_ = ShownName(info.fileName());
    bool more = false;
    QString first = follower->ReadSome(1 << 16, more);
    bool grown = false;
    // On a failed load the new follower is dropped and follower_ stays empty, as any earlier
    // follower has already ended.
    if (follower->Found() && !LoadText(FollowedLogPieces(*follower, info.size(), std::move(first),
                                                         more, largestLog_, &grown),
                                       followName_))
        return grown ? tooLarge() : false;
    follower_ = std::move(follower);
    if (follower_->Found())
        archive_->Take(text8_->toPlainText(), info.absoluteFilePath(), WindowArchive::Piece::Start);
    followNote_.clear();
    if (follower_->CutLines() > 0)
        followNote_ = QStringLiteral(" (%1)").arg(CutLinesNote(follower_->CutLines()));
    // Connected before Start, so lines sent once the follower runs reach AppendLines.
    connect(follower_.get(), &LogFollower::LinesAppended, this, &Form1::AppendLines);
    connect(follower_.get(), &LogFollower::StartedOver, this, [this] {
        followNote_ = QStringLiteral(" (the file was truncated or replaced: its new text follows)");
        ShowFollowStatus();
    });
    connect(follower_.get(), &LogFollower::Problem, this, [this](const QString& reason) {
        text7_->setText(QStringLiteral("Following %1: %2").arg(followName_, reason));
    });
    follower_->Start();
    menus_->StopFollowing()->setEnabled(true);
    if (follower_->Found()) {
        LogOpened(info.absoluteFilePath());
        ShowFollowStatus();
    } else {
        // Named in the title at once; among the recent files once it is there.
        setWindowTitle(info.fileName() + QStringLiteral(" - ") + DesignTitle());
        RememberFolder(info.absolutePath());
        followPath_ = info.absoluteFilePath();
        text7_->setText(QStringLiteral("Following %1: waiting for it").arg(followName_));
    }
    return true;
}

// Ends following with no status message and forgets a file still waited for; callers write the
// status line.
void Form1::EndFollowing()
{
    // It may be the sender of the lines being taken: deleted once their signal is over.
    if (LogFollower* ending = follower_.release()) {
        ending->disconnect(this);
        ending->setParent(this);
        ending->deleteLater();
    }
    followPath_.clear();
    menus_->StopFollowing()->setEnabled(false);
}

void Form1::StopFollowing()
{
    // Does nothing when not following, so opening a log or recording may call it freely.
    if (!follower_)
        return;
    EndFollowing();
    text7_->setText(QStringLiteral("Stopped following %1: %2 records")
                        .arg(followName_)
                        .arg(records_->RecordCount()));
}

void Form1::ShowFollowStatus()
{
    text7_->setText(QStringLiteral("Following %1: %2 records%3")
                        .arg(followName_)
                        .arg(records_->RecordCount())
                        .arg(followNote_));
}

// Takes lines the follower read into the box and the archive; lines that arrive while a log loads
// are dropped.
void Form1::AppendLines(const QString& lines)
{
    if (loading_ || lines.isEmpty())
        return;
    // Open's limit holds for what following takes in too, rotation after rotation.
    if (text8_->document()->characterCount() + lines.size() > largestLog_) {
        const QString name = followName_;
        EndFollowing();
        const QString why =
            QStringLiteral("Stopped following %1: the paste box would hold more than %2 MB")
                .arg(name)
                .arg(largestLog_ >> 20);
        text7_->setText(why);
        messageBox_(QMessageBox::Warning, QStringLiteral("Error"), why);
        return;
    }
    // Renewed here, as the follower may cut more lines after following began.
    if (follower_ && follower_->CutLines() > 0)
        followNote_ = QStringLiteral(" (%1)").arg(CutLinesNote(follower_->CutLines()));
    // The first lines of a file that was waited for put it in the recent files once, as
    // followPath_ is cleared right after.
    if (!followPath_.isEmpty() && !scripted_)
        settings_.AddRecentFile(followPath_);
    followPath_.clear();
    openedUndoSteps_ = 0;  // appending empties the history
    appending_ = true;
    AppendLogLines(text8_, slicedEdit_, lines);
    appending_ = false;
    // Lines are archived under the followed file's absolute path; followName_ is used once the
    // follower is gone.
    archive_->Take(lines, follower_ ? QFileInfo(follower_->Path()).absoluteFilePath() : followName_,
                   WindowArchive::Piece::More);
}

bool Form1::OpenLogAsked(const QString& path)
{
    // Recordings skip the text check; a file with NUL bytes or text that is not UTF-8 opens only
    // if the question is answered yes.
    if (!IsRecordingFile(path) && !FileLooksLikeText(path) &&
        !question_(QStringLiteral("Open"),
                   QStringLiteral("%1 does not look like a text log: it holds NUL bytes or "
                                  "text that is not UTF-8.\n\nOpen it anyway?")
                       .arg(QDir::toNativeSeparators(path)),
                   QStringLiteral("Open anyway")))
        return false;
    return OpenLog(path);
}

void Form1::LogOpened(const QString& path)
{
    // The undo steps the box holds right after the load are saved; following and listening set
    // this to 0, as appending empties the history.
    openedUndoSteps_ = text8_->document()->availableUndoSteps();
    openedName_ = ShownName(QFileInfo(path).fileName());
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - ") + DesignTitle());
    RememberFolder(QFileInfo(path).absolutePath());
    if (!scripted_)
        settings_.AddRecentFile(path);
}

// The folder is kept for the session in any case, and stored in the settings unless scripted.
void Form1::RememberFolder(const QString& folder)
{
    lastFolder_ = folder;
    if (!scripted_)
        settings_.SetLastFolder(folder);
}

// Writes the box's text as PasteBoxText joins it, blocks split by \n; only a write that succeeds
// remembers the folder.
bool Form1::ExportRecords(const QString& path)
{
    QString reason;
    if (WriteRecordsFile(path, PasteBoxText(*text8_->document()), &reason)) {
        RememberFolder(QFileInfo(path).absolutePath());
        return true;
    }
    messageBox_(QMessageBox::Warning, QStringLiteral("Error"),
                QStringLiteral("Cannot write %1: %2")
                    .arg(ShownName(QDir::toNativeSeparators(path)), reason));
    return false;
}

void Form1::MenuFileOpenClick()
{
    // The stored folder is read once, the first time a dialog opens with no folder known yet.
    if (lastFolder_.isEmpty() && !scripted_)
        lastFolder_ = settings_.LastFolder();
    const QString path = fileDialog_(false, lastFolder_);
    if (!path.isEmpty())
        OpenLogAsked(path);
}

void Form1::MenuFileFollowClick()
{
    if (lastFolder_.isEmpty() && !scripted_)
        lastFolder_ = settings_.LastFolder();
    // The same file dialog as Open, titled for what it does.
    openDialogTitle_ = QStringLiteral("Follow log");
    const QString path = fileDialog_(false, lastFolder_);
    // The title is set back right after the dialog returns, so later Open dialogs keep theirs.
    openDialogTitle_ = QStringLiteral("Open");
    if (!path.isEmpty())
        FollowLog(path);
}

void Form1::MenuFileExportClick()
{
    if (lastFolder_.isEmpty() && !scripted_)
        lastFolder_ = settings_.LastFolder();
    const QString path = fileDialog_(true, lastFolder_);
    if (!path.isEmpty())
        ExportRecords(path);
}

}  // namespace orvens
