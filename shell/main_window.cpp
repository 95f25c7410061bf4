/*
 * Builds and runs the main window: the designed widgets, the paste box whose text TextRecords
 * splits into records, the RecordView that shows one record at a time, and the helper windows
 * around them. The constructor wires everything together. Menu signals go to the window's
 * handlers, the navigator scroll bar drives the view, the chart window and the records table, and
 * the slot limits keeper pushes each change to all three. Edits reach Text8Change through
 * TextRecords::RecordsChanged and PasteBoxChanged through the editor's textChanged. The flags
 * `loading_`, `appending_` and `refreshing_` tell these handlers whether a load, an append or a
 * refresh is under way.
 */
#include "shell/main_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTimer>

#include "decoding/layouts.h"
#include "files/shown_name.h"
#include "model/record_finder.h"
#include "shell/artwork.h"
#include "shell/chart_window_holder.h"
#include "shell/export_dialog.h"
#include "shell/file_drops.h"
#include "shell/info_dialog.h"
#include "shell/log_loading.h"
#include "shell/main_menus.h"
#include "shell/records_table_holder.h"
#include "shell/paste_guard.h"
#include "shell/sliced_edit.h"
#include "shell/slot_limits_keeper.h"
#include "shell/window_design.h"
#include "shell/window_geometry.h"
#include "shell/window_archive.h"
#include "view/slot_chart.h"

namespace orvens {

Form1::Form1(const QString& applicationFolder, QWidget* parent)
    : QMainWindow(parent),
      applicationFolder_(applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                     : applicationFolder)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(DesignTitle());
    setWindowIcon(OrvensIcon());

    WindowDesign design = BuildWindowDesign(this);
    inner_ = design.Inner;
    text8_ = design.Text8;
    command1_ = design.Command1;
    text7_ = design.Text7;
    RecordViewControls& controls = design.View;
    slicedEdit_ = new SlicedEdit(text8_->document(), this);
    loader_ = std::make_unique<LogLoading>(text8_, slicedEdit_);
    new PasteGuard(text8_);
    // Tab moves on, as in a dialog (a typed tab would change the text and decode it all
    // again); Ctrl+Tab types one for whoever means it.
    auto* typeTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), text8_);
    // WidgetShortcut makes Ctrl+Tab act only while the paste box has focus.
    typeTab->setContext(Qt::WidgetShortcut);
    connect(typeTab, &QShortcut::activated, text8_,
            [this] { text8_->insertPlainText(QStringLiteral("\t")); });
    // The records read the same document the paste box edits, so every edit of the box reaches
    // them.
    records_ = std::make_unique<TextRecords>(text8_->document());

    view_ = std::make_unique<RecordView>(*records_, controls);
    view_->ApplyPanelTexts(FrameLayout::None);
    view_->SetDoubts(&doubts_);

    config_ = ReadConfiguration(applicationFolder_);
    // The setting is optional; when conf.ini leaves it unset, the button keeps the design's
    // visibility.
    if (config_.ShowScreenshotButton)
        command1_->setVisible(*config_.ShowScreenshotButton);
    screenshot_ = std::make_unique<Screenshot>(ScreenshotControls{inner_, command1_});
    connect(screenshot_.get(), &Screenshot::Status, text7_, &QLineEdit::setText);
    connect(screenshot_.get(), &Screenshot::Converted, controls.Label3, &QLabel::setText);
    screenshot_->SetImagePath(config_.ImagePath);
    screenshot_->SetCreateImageFolder(config_.CreateImageFolder);
    screenshot_->SetConverter(config_.Converter);
    // The configured limit is in seconds and the screenshot takes milliseconds: 30 becomes 30000.
    screenshot_->SetConverterTimeLimit(config_.ConverterTimeout * 1000);
    // Only one fault is passed on; an image path fault wins over a converter fault.
    screenshot_->SetFault(config_.ImagePathFault.isEmpty() ? config_.ConverterFault
                                                           : config_.ImagePathFault);

    messageBox_ = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, this);
        // Messages hold file paths, which may look like markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    question_ = [this](const QString& title, const QString& text, const QString& yes) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, this);
        box.setTextFormat(Qt::PlainText);
        QPushButton* accept = box.addButton(yes, QMessageBox::AcceptRole);
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        // True only when the `yes` button was clicked; Cancel, Escape or closing the box gives
        // false.
        return box.clickedButton() == accept;
    };
    fileDialog_ = [this](bool save, const QString& folder) {
        // The export chooser is given `question_`, so its questions go through the same
        // replaceable seam.
        if (save)
            return AskExportPath(this, folder, question_);
        return QFileDialog::getOpenFileName(
            this, openDialogTitle_, folder,
            QStringLiteral("Logs and recordings (*.txt *.log *.wav *.flac *.ogg "
                           "*.oga *.aif *.aiff);;Logs (*.txt *.log);;"
                           "All files (*)"));
    };

    menus_ = new MainMenus(this, [this] {
        // A scripted window shows an empty Recent list and never reads that setting.
        return scripted_ ? QStringList() : settings_.RecentFiles();
    });
    connect(menus_, &MainMenus::OpenAsked, this, &Form1::MenuFileOpenClick);
    connect(menus_, &MainMenus::FollowAsked, this, &Form1::MenuFileFollowClick);
    connect(menus_, &MainMenus::StopFollowingAsked, this, &Form1::StopFollowing);
    connect(menus_, &MainMenus::ListenAsked, this, &Form1::MenuFileListenClick);
    connect(menus_, &MainMenus::StopListeningAsked, this, &Form1::StopListening);
    BuildWaterfall();
    connect(menus_, &MainMenus::RecentAsked, this, &Form1::OpenRecent);
    connect(menus_, &MainMenus::ExportAsked, this, &Form1::MenuFileExportClick);
    connect(menus_, &MainMenus::ExitAsked, this, [this] {
        // Geometry is saved here, before the event loop is told to end.
        RememberGeometry();
        QCoreApplication::exit(0);
    });
    connect(menus_, &MainMenus::ChartAsked, this, [this] { ShowChartWindow(); });
    connect(menus_, &MainMenus::RecordsAsked, this, [this] { ShowRecordsTable(); });
    connect(menus_, &MainMenus::GoToAsked, this, [this](const QString& where) {
        // A failed GoTo leaves the view as it was; only the status line says so.
        if (!GoTo(where))
            text7_->setText(QStringLiteral("No record at %1").arg(where));
    });
    connect(menus_, &MainMenus::InfoAsked, this, &Form1::ShowInfo);
    archive_ = new WindowArchive(*menus_, settings_, this);
    connect(archive_, &WindowArchive::Said, text7_, &QLineEdit::setText);
    connect(archive_, &WindowArchive::FrameChosen, this, &Form1::ShowArchivedFrame);
    LayOutWindowDesign(this, design);

    // A file dropped anywhere on the window opens: one log at a time, the first.
    connect(new FileDrops(this), &FileDrops::Dropped, this, [this](const QStringList& files) {
        // `files.front()` requires at least one dropped path. The note appears only when the first
        // file actually opened: three files dropped give "Only the first of the 3 dropped files…".
        if (OpenLogAsked(files.front()) && files.size() > 1) {
            messageBox_(QMessageBox::Information, QStringLiteral("Open"),
                        QStringLiteral("Only the first of the %1 dropped files was opened: %2")
                            .arg(files.size())
                            .arg(QDir::toNativeSeparators(files.front())));
        }
    });

    // The view follows the records, once they are up to date with the change.
    connect(records_.get(), &TextRecords::RecordsChanged, this, &Form1::Text8Change);
    connect(text8_, &QPlainTextEdit::textChanged, this, &Form1::PasteBoxChanged);
    connect(controls.HScroll1, &QScrollBar::valueChanged, this,
            [this](int value) { view_->Navigate(value, !refreshing_); });
    for (int slot = 0; slot < kSlotCount; ++slot) {
        connect(controls.Panel.Option1[std::size_t(slot)], &QRadioButton::toggled, this,
                [this, slot](bool on) {
                    // Only the button being switched on selects its slot; the one switched off at
                    // the same time is ignored.
                    if (on)
                        view_->SelectSlot(slot);
                });
    }
    connect(command1_, &QPushButton::clicked, this, &Form1::Command1Click);
    limits_ = new SlotLimitsKeeper(settings_, this);
    // The layout is asked for when limits are offered, not now, so it is the layout shown at that
    // moment.
    limits_->OfferOn(controls.Panel, [this] { return view_->ShownLayout(); });
    view_->SetLimits(limits_->Limits());

    // A double-click on the chart opens the chart window; the chart window marks the record
    // on screen.
    controls.MSChart1->viewport()->installEventFilter(this);
    charts_ = new ChartWindowHolder(*records_, settings_, this);
    connect(controls.HScroll1, &QScrollBar::valueChanged, charts_, &ChartWindowHolder::Mark);
    connect(charts_, &ChartWindowHolder::RecordChosen, this, &Form1::ShowChosen);
    tables_ = new RecordsTableHolder(
        *records_, [this] { return view_->Controls().HScroll1->value(); }, this);
    connect(controls.HScroll1, &QScrollBar::valueChanged, tables_, &RecordsTableHolder::Select);
    connect(tables_, &RecordsTableHolder::RecordChosen, this, &Form1::ShowChosen);
    connect(tables_, &RecordsTableHolder::LimitsAsked, limits_, &SlotLimitsKeeper::Edit);
    connect(limits_, &SlotLimitsKeeper::Changed, this, [this](const SlotLimits& limits) {
        view_->SetLimits(limits);
        charts_->SetLimits(limits);
        tables_->SetLimits(limits);
    });
}

// A record outside the navigator's range is ignored; with a range of 1..40, record 0 or 41 changes
// nothing.
void Form1::ShowChosen(std::int64_t record)
{
    QScrollBar* bar = view_->Controls().HScroll1;
    if (record >= bar->minimum() && record <= bar->maximum())
        bar->setValue(int(record));
}

// The holders and the Info dialog are deleted here first; Info has no parent, so nothing else
// would delete it.
Form1::~Form1()
{
    // The chart window reads the records, which go before the window's children.
    delete charts_;
    delete tables_;
    delete info_;
    delete archive_;
}

// The flag is kept here for the Recent list and showEvent, and is also passed to the chart holder,
// the limits keeper and the archive.
void Form1::SetScripted(bool scripted)
{
    scripted_ = scripted;
    charts_->SetScripted(scripted);
    limits_->SetScripted(scripted);
    archive_->SetScripted(scripted);
}

ChartWindow* Form1::Chart() const { return charts_->Window(); }

QString Form1::DesignTitle() { return QStringLiteral("ORVENS CW Telemetry Decoder (QT7XV)"); }

QSize Form1::DesignSize() const { return layout()->totalSizeHint(); }

void Form1::Text8Change()
{
    // A load makes many changes; one refresh follows once the whole text is in.
    if (loading_)
        return;  // refreshed once the whole text is in
    if (appending_) {
        RefreshAfterAppend();
        return;
    }
    // An undo or redo of a read log goes over all of its slices before the view follows
    // (PasteBoxChanged).
    if (slicedEdit_->Unsettled())
        return;
    ForgetGoneFile();
    Refresh();
    // The status told what Open found; once the box is edited it tells what the box holds.
    if (!follower_ && openedUndoSteps_ >= 0 &&
        text8_->document()->availableUndoSteps() != openedUndoSteps_)
        text7_->setText(QStringLiteral("%1, edited: %2")
                            .arg(openedName_, RecordsNote(records_->RecordCount())));
}

void Form1::ForgetGoneFile()
{
    // The opened file counts as gone when the box is empty or undo went back past the load. While
    // following, the title always keeps its file.
    if (!follower_ && openedUndoSteps_ >= 0 &&
        (text8_->document()->isEmpty() ||
         text8_->document()->availableUndoSteps() < openedUndoSteps_)) {
        openedUndoSteps_ = -1;
        setWindowTitle(DesignTitle());
        text7_->clear();
    }
}

void Form1::PasteBoxChanged()
{
    if (loading_ || appending_)
        return;
    // Carried on once the document has taken the undo or redo that stopped among the slices.
    loading_ = true;
    // `loading_` stays set while Settle applies the remaining slices, so Text8Change skips them
    // and a single Refresh follows.
    const bool carried = slicedEdit_->Settle();
    loading_ = false;
    if (carried) {
        ForgetGoneFile();
        Refresh();
    }
}

void Form1::RefreshAfterAppend()
{
    const RecordViewControls& c = view_->Controls();
    QScrollBar* navigator = c.HScroll1;
    const int before = navigator->maximum();
    // Both values are read before the range grows. If the user stands on 5 of 5 and three records
    // arrive, count is 8 and the navigator jumps to 8. If the user stands on 3, they stay on 3 and
    // only the counter is rewritten.
    const bool onLast = navigator->value() == before;
    const int count = std::max<int>(records_->RecordCount(), 1);
    {
        // Blocked, so a value clamped by the new range does not navigate or move the chart window
        // and the table.
        const QSignalBlocker quiet(navigator);
        navigator->setRange(1, count);
    }
    // As tail -f: whoever stands on the last record sees each new one.
    if (onLast && count > before) {
        navigator->setValue(count);  // shows it, and charts its layout
    } else {
        view_->WriteCounter(navigator->value());
        // A record first shown with no layout, for example while the box was empty, is shown again
        // now that lines have come in.
        if (view_->ShownLayout() == FrameLayout::None)
            view_->ShowRecord(navigator->value());
    }
    // A negative charted slot, meaning none, becomes slot 0.
    view_->ChartSlot(std::int16_t(std::max(view_->ChartedSlot(), 0)));
    if (follower_)
        ShowFollowStatus();
}

void Form1::Refresh()
{
    const RecordViewControls& c = view_->Controls();
    refreshing_ = true;
    view_->WriteCounter(c.HScroll1->value());
    // The navigator walks every record. A lower maximum than 1 would drag the minimum down
    // with it.
    c.HScroll1->setRange(1, std::max<int>(records_->RecordCount(), 1));
    refreshing_ = false;
    view_->ShowRecord(c.HScroll1->value());
    // Slot 0 is charted once: by its option's toggle, or here when it was on already.
    if (c.Panel.Option1[0]->isChecked())
        view_->ChartSlot(0);
    else
        c.Panel.Option1[0]->setChecked(true);
}

void Form1::ShowInfo()
{
    // `info_` is a QPointer, so it turns null when the dialog is deleted, and the next call
    // creates a new one.
    if (!info_)
        info_ = new Info;
    info_->show();
    info_->raise();
    info_->activateWindow();
}

void Form1::Command1Click() { screenshot_->TakeScreenshot(); }

void Form1::SetMessageBox(Screenshot::MessageBox messageBox)
{
    messageBox_ = messageBox;
    // Messages from the window and from the screenshot then go through the same function.
    screenshot_->SetMessageBox(std::move(messageBox));
}

QWidget* Form1::ShowChartWindow()
{
    const int shown = view_->Controls().HScroll1->value();
    // The chart window gets the shown record's layout, the charted slot and the record to mark.
    return charts_->Show(records_->LayoutOf(shown), view_->ChartedSlot(), shown);
}

QWidget* Form1::ShowRecordsTable() { return tables_->Show(limits_->Limits()); }

RecordsWindow* Form1::RecordsTableWindow() const { return tables_->Window(); }

const SlotLimits& Form1::Limits() const { return limits_->Limits(); }

void Form1::SetLimits(const SlotLimits& limits) { limits_->Set(limits); }

void Form1::EditLimits(FrameLayout layout, int slot) { limits_->Edit(layout, slot); }

bool Form1::GoTo(const QString& where)
{
    const std::int64_t record = FindRecord(*records_, where);
    QScrollBar* bar = view_->Controls().HScroll1;
    // The record count is checked as well, because an empty box still has a range of 1..1 and "#1"
    // would otherwise pass.
    if (record < bar->minimum() || record > bar->maximum() || records_->RecordCount() == 0)
        return false;
    bar->setValue(int(record));
    return true;
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick &&
        watched == view_->Controls().MSChart1->viewport()) {
        ShowChartWindow();
        // A double-click on the chart is consumed here; every other event goes on to QMainWindow.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Placement and the notes run only at the first show; a later show keeps the window where it
    // is.
    if (placed_)
        return;
    placed_ = true;
    // Said once, where the user looks; a picture taken from a script says it on standard error.
    QStringList notes = config_.Warnings;
    if (!settings_.Refusal().isEmpty())
        notes << QStringLiteral("%1 is neither read nor written (%2): nothing is remembered")
                     .arg(ShownName(QDir::toNativeSeparators(settings_.FileName())),
                          settings_.Refusal());
    if (!scripted_ && !notes.isEmpty())
        text7_->setText(notes.join(QStringLiteral("; ")));
    if (scripted_) {
        // A scripted window opens at its design size and reads no remembered geometry.
        resize(DesignSize());
        return;
    }
    QByteArray remembered = settings_.WindowGeometry();
    // Remembered geometry without sizes is dropped, so PlaceOnScreen falls back to the design
    // size.
    if (!SavedGeometryHasSizes(remembered))
        remembered.clear();
    PlaceOnScreen(this, remembered, DesignSize());
    // Once the window manager has framed the window, its real frame may reach further.
    QTimer::singleShot(0, this, [this] { FitFramedWindow(this); });
}

void Form1::RememberGeometry()
{
    // Skipped when scripted or never shown, so a window that was never placed does not overwrite
    // the remembered geometry.
    if (!scripted_ && placed_)
        settings_.SetWindowGeometry(saveGeometry());
    // However the program ends, the chart window's slots and place are kept too.
    charts_->Remember();
}

void Form1::closeEvent(QCloseEvent* event)
{
    // The geometry is remembered before the chart window closes, and loading, following and
    // listening end before the base class closes the window.
    RememberGeometry();
    charts_->Close();
    // The Info dialog has no owner, so it would keep the program running on its own.
    if (info_)
        info_->close();
    loader_->Cancel();
    if (follower_)
        EndFollowing();
    EndListening();
    QMainWindow::closeEvent(event);
}

}  // namespace orvens
