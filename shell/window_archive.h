#pragma once
// The window's side of the archive: File -> "Archive..." sets it up; what the window opens,
// follows and listens to is stored as it arrives, on a thread of its own, and the status line
// says what was stored, skipped or failed; View -> "Archive..." opens the archive's chart.

#include <cstdint>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include "model/frame_doubts.h"
#include "shell/archive_settings.h"
#include "view/archive_chart_window.h"

namespace orvens {

class ArchiveWorker;
class LastingSettings;
class MainMenus;

class WindowArchive : public QObject {
    Q_OBJECT
public:
    // Adds its entries to the menus; the setup of the last run applies at once.
    WindowArchive(MainMenus& menus, const LastingSettings& settings, QWidget* owner);
    ~WindowArchive() override;

    // Whether the settings that last are read and written.
    void SetScripted(bool scripted);

    const ArchiveSetup& Setup() const { return setup_; }
    // Applies the setup (and keeps it, unless scripted); false with a reason said when it
    // cannot be used.
    bool SetSetup(const ArchiveSetup& setup);
    // File -> Archive...: the dialog, then SetSetup.
    void AskSetup();

    // How text the window took in continues: a whole file, the start of a text more will
    // follow (following, listening), or more of it.
    enum class Piece { Whole, Start, More };
    // Text the window took in, from `source` (a file's name or a device's): stored when the
    // archive is on, each frame with the doubts `doubts` holds for it (frames heard from sound).
    void Take(const QString& text, const QString& source, Piece piece,
              const FrameDoubts& doubts = {});
    // Waits until what was taken is stored and said (for tests and closing).
    void Settle();

    // View -> Archive...: the archive's chart over the archive of the setup (on or off).
    ArchiveChartWindow* ShowChart();
    ArchiveChartWindow* Chart() const { return chart_; }

signals:
    // What the archive did with what it was given, for the status line.
    void Said(const QString& status);
    // A point of the archive's chart was clicked: the frame as a line of a log.
    void FrameChosen(const QString& line);

private:
    void Apply();

    const LastingSettings& settings_;
    QWidget* owner_;
    bool scripted_ = false;
    ArchiveSetup setup_;
    QThread thread_;
    ArchiveWorker* worker_ = nullptr;  // lives on thread_
    QPointer<ArchiveChartWindow> chart_;
};

}  // namespace orvens
