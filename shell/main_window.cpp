#include "shell/main_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QWindow>

#include "decoding/text_encoding.h"
#include "export/record_export.h"
#include "export/safe_file.h"
#include "shell/artwork.h"
#include "shell/info_dialog.h"
#include "decoding/layouts.h"
#include "model/record_finder.h"
#include "shell/paste_guard.h"
#include "view/slot_limit_dialog.h"
#include "shell/sliced_edit.h"
#include "shell/text_check.h"
#include "shell/window_geometry.h"
#include "view/design_units.h"
#include "view/elided_label.h"
#include "view/navigator_bar.h"
#include "view/slot_chart.h"

namespace orvens {

namespace {

template <class Widget>
Widget* Place(Widget* widget, const char* name, const QRect& place, const QFont& font)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(place);
    widget->setFont(font);
    return widget;
}

void SetColours(QWidget* widget, QPalette::ColorRole backgroundRole, const QColor& background,
                const QColor& text)
{
    QPalette palette = widget->palette();
    palette.setColor(backgroundRole, background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
}

// The local files a drag carries.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

// Holds the inner area; asks for its full design size, where a scroll area would offer a
// fraction of it.
class InnerScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
};

// A menu caption shows "&" as it is.
QString Caption(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

Form1::Form1(const QString& applicationFolder, QWidget* parent)
    : QMainWindow(parent),
      applicationFolder_(applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                     : applicationFolder)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(DesignTitle());
    setWindowIcon(OrvensIcon());

    const QFont windowFont = DesignFont(Typeface::SansSerif, 13, true);
    const QFont smallFont = DesignFont(Typeface::SansSerif, 11);
    const QColor buttonFace = palette().color(QPalette::Button);

    auto* inner = new QWidget(this);
    inner_ = inner;
    inner->setObjectName(QStringLiteral("InnerArea"));
    inner->setFont(windowFont);
    const QSize designInner(Pixels(9945), Pixels(8745));
    inner->resize(designInner);

    text8_ = Place(new QPlainTextEdit(inner), "Text8", TwipsRect(120, 0, 9735, 1335),
                   DesignFont(Typeface::CourierNew, 12));
    slicedEdit_ = new SlicedEdit(text8_->document(), this);
    new PasteGuard(text8_);
    // The vertical scroll bar comes when the text outgrows the box. Kept always on, it leaves
    // the editor without a relayout at the box's width after the text is replaced, and the
    // editor then searches every line for the widest one whenever the widest shrinks: typing
    // at the end of the longest line would cost time in proportion to the box.
    text8_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text8_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Long lines break anywhere. Breaking at word ends has the layout look for the end of a long
    // word again for every screen line of it: time in the square of its length, a minute's
    // freeze for a line of a megabyte without blanks.
    text8_->setWordWrapMode(QTextOption::WrapAnywhere);
    // Tab moves on, as in a dialog: a typed tab would change the text and decode it all again.
    // Ctrl+Tab types one for whoever means it.
    text8_->setTabChangesFocus(true);
    auto* typeTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), text8_);
    typeTab->setContext(Qt::WidgetShortcut);
    connect(typeTab, &QShortcut::activated, text8_,
            [this] { text8_->insertPlainText(QStringLiteral("\t")); });
    {
        QPalette palette = text8_->palette();
        palette.setColor(QPalette::Base, QColor(DesignColour(0x00F0F0F0)));
        text8_->setPalette(palette);
    }
    text8_->setPlaceholderText(
        QStringLiteral("Paste CW decoder lines here, or open a log with File \u2192 Open"));
    // Each change of the document first updates its records, then, as the change's last
    // signal, refreshes the view.
    records_ = std::make_unique<TextRecords>(text8_->document());

    RecordViewControls controls;
    controls.Panel = BuildSlotPanel(inner);

    controls.Label3 = Place(new ElidedLabel(inner), "Label3", TwipsRect(3840, 3840, 3135, 255), windowFont);
    SetColours(controls.Label3, QPalette::Window, buttonFace, QColor(DesignColour(0x00C00000)));
    controls.Label4 = Place(new QLabel(inner), "Label4", TwipsRect(7200, 3840, 2655, 255),
                            DesignFont(Typeface::Consolas, 13));
    // Raw data is pasted text: never markup.
    controls.Label4->setTextFormat(Qt::PlainText);

    controls.Frame1 = Place(new QGroupBox(inner), "Frame1", TwipsRect(120, 4080, 9735, 4095), windowFont);
    // The chart ends inside its frame (by design it would reach 8 pixels below the frame's
    // bottom edge, hiding its row labels).
    QRect chartPlace = TwipsRect(120, 240, 9495, 3975);
    chartPlace.setBottom(controls.Frame1->height() - 3);
    controls.MSChart1 = Place(new SlotChart(controls.Frame1), "MSChart1", chartPlace, smallFont);
    controls.MSChart1->setToolTip(QStringLiteral("graphical value"));
    // Nothing in the chart answers keys.
    controls.MSChart1->setFocusPolicy(Qt::NoFocus);

    command1_ = Place(new QPushButton(QStringLiteral("S"), inner), "Command1",
                      TwipsRect(120, 8280, 495, 255), smallFont);
    // "S" alone tells nothing; the key is the caption's letter.
    command1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    command1_->setToolTip(
        QStringLiteral("Save a screenshot of the window (%1)")
            .arg(command1_->shortcut().toString(QKeySequence::NativeText)));

    // The counter reaches left into the status line's room (by design it is 49 pixels wide,
    // too narrow for counts past a few hundred): "#2147483647 / 2147483647" fits. Both keep
    // their right edges.
    text7_ = Place(new QLineEdit(inner), "Text7", TwipsRect(720, 8280, 4935, 255), smallFont);
    text7_->setFrame(false);
    // The status line is only written by the program; Tab passes it by.
    text7_->setFocusPolicy(Qt::ClickFocus);
    SetColours(text7_, QPalette::Base, buttonFace, QColor(DesignColour(0x00808080)));
    // A status longer than the line shows its start; the whole of it is the tooltip.
    connect(text7_, &QLineEdit::textChanged, text7_, [this](const QString& text) {
        text7_->setCursorPosition(0);
        text7_->setToolTip(text7_->fontMetrics().horizontalAdvance(text) > text7_->width() ? text
                                                                                            : QString());
    });

    controls.Text2 = Place(new QLineEdit(inner), "Text2", TwipsRect(5760, 8280, 2895, 285), smallFont);
    controls.Text2->setReadOnly(true);
    controls.Text2->setFrame(false);
    controls.Text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    controls.Text2->setFocusPolicy(Qt::NoFocus);
    SetColours(controls.Text2, QPalette::Base, buttonFace,
               palette().color(QPalette::WindowText));

    controls.HScroll1 = Place(new NavigatorBar(inner), "HScroll1",
                              TwipsRect(8760, 8280, 1095, 375), smallFont);
    // With no records the range is 1..1: the minimum is 1 in every state.
    controls.HScroll1->setRange(1, 1);
    controls.HScroll1->setValue(1);
    // Dragging the thumb shows nothing; the record changes when it is released.
    controls.HScroll1->setTracking(false);

    view_ = std::make_unique<RecordView>(*records_, controls);
    view_->ApplyPanelTexts(FrameLayout::None);

    config_ = ReadConfiguration(applicationFolder_);
    if (config_.ShowScreenshotButton)
        command1_->setVisible(*config_.ShowScreenshotButton);
    screenshot_ = std::make_unique<Screenshot>(
        ScreenshotControls{inner, command1_, text7_, controls.Label3});
    screenshot_->SetImagePath(config_.ImagePath);
    screenshot_->SetCreateImageFolder(config_.CreateImageFolder);
    screenshot_->SetConverter(config_.Converter);
    screenshot_->SetConverterTimeLimit(config_.ConverterTimeout * 1000);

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
        return box.clickedButton() == accept;
    };
    fileDialog_ = [this](bool save, const QString& folder) {
        if (save)
            return AskExportPath(folder);
        return QFileDialog::getOpenFileName(this, openDialogTitle_, folder,
                                            QStringLiteral("Logs (*.txt *.log);;All files (*)"));
    };

    BuildMenus();

    // At the design size every control stands where the design has it; a larger window gives
    // the room to the paste box and the chart, and the slot panel keeps its size.
    using Horizontal = DesignLayout::Horizontal;
    auto* chartLayout = new DesignLayout(controls.Frame1, controls.Frame1->size(), QSize());
    chartLayout->Add(controls.MSChart1, Horizontal::Grow, DesignLayout::NoBand,
                     DesignLayout::BothBands);
    auto* innerLayout = new DesignLayout(inner, designInner, kSmallestInnerArea);
    const auto add = [innerLayout](QWidget* widget, Horizontal horizontal, unsigned movesBy,
                                   unsigned growsBy) {
        innerLayout->Add(widget, horizontal, movesBy, growsBy);
    };
    add(text8_, Horizontal::Grow, DesignLayout::NoBand, DesignLayout::PasteBand);
    add(controls.Panel.Frame2, Horizontal::Stay, DesignLayout::PasteBand, DesignLayout::NoBand);
    add(controls.Label3, Horizontal::Stay, DesignLayout::PasteBand, DesignLayout::NoBand);
    add(controls.Label4, Horizontal::Stay, DesignLayout::PasteBand, DesignLayout::NoBand);
    add(controls.Frame1, Horizontal::Grow, DesignLayout::PasteBand, DesignLayout::ChartBand);
    add(command1_, Horizontal::Stay, DesignLayout::BothBands, DesignLayout::NoBand);
    add(text7_, Horizontal::Grow, DesignLayout::BothBands, DesignLayout::NoBand);
    add(controls.Text2, Horizontal::FollowRight, DesignLayout::BothBands, DesignLayout::NoBand);
    add(controls.HScroll1, Horizontal::FollowRight, DesignLayout::BothBands, DesignLayout::NoBand);

    // Below the smallest size, on a screen too small for it, scroll bars keep every control
    // within reach.
    auto* scroll = new InnerScroll(this);
    scroll->setObjectName(QStringLiteral("InnerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    setCentralWidget(scroll);
    resize(DesignSize());

    // A file dropped anywhere on the window opens. The controls that take drops themselves
    // (the paste box, the status line, the chart) would insert its name or ignore it.
    setAcceptDrops(true);
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control->acceptDrops())
            control->installEventFilter(this);
    }

    // Tab order: paste box, slot options, navigator, button. The options are one stop (the
    // one that is on); arrow keys move among them.
    QWidget* previous = text8_;
    auto chain = [this, &previous](QWidget* next) {
        setTabOrder(previous, next);
        previous = next;
    };
    for (QRadioButton* option : controls.Panel.Option1)
        chain(option);
    chain(controls.HScroll1);
    chain(command1_);

    connect(text8_, &QPlainTextEdit::textChanged, this, &Form1::Text8Change);
    connect(controls.HScroll1, &QScrollBar::valueChanged, this,
            [this](int value) { view_->Navigate(value, !refreshing_); });
    for (int slot = 0; slot < kSlotCount; ++slot) {
        connect(controls.Panel.Option1[std::size_t(slot)], &QRadioButton::toggled, this,
                [this, slot](bool on) {
                    if (on)
                        view_->SelectSlot(slot);
                });
    }
    connect(command1_, &QPushButton::clicked, this, &Form1::Command1Click);
    // A slot's context menu edits its limits.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (QWidget* widget : {static_cast<QWidget*>(controls.Panel.Option1[std::size_t(slot)]),
                                static_cast<QWidget*>(controls.Panel.Text1[std::size_t(slot)])}) {
            widget->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(widget, &QWidget::customContextMenuRequested, this,
                    [this, widget, slot](const QPoint& at) {
                        const FrameLayout layout = view_->ShownLayout() == FrameLayout::None
                                                       ? FrameLayout::A
                                                       : view_->ShownLayout();
                        const LayoutTable* table = TableOf(layout);
                        if (!table ||
                            table->Slots[std::size_t(slot)].Source.Kind == FieldKind::None)
                            return;
                        QMenu menu(this);
                        menu.addAction(QStringLiteral("Limits of %1\u2026")
                                           .arg(QString::fromUtf8(
                                               table->Slots[std::size_t(slot)].Caption)),
                                       this, [this, layout, slot] { EditLimits(layout, slot); });
                        menu.exec(widget->mapToGlobal(at));
                    });
        }
    }
    limits_ = settings_.Limits();
    view_->SetLimits(limits_);

    // A double-click on the chart opens the chart window; the chart window marks the record
    // on screen.
    controls.MSChart1->viewport()->installEventFilter(this);
    connect(controls.HScroll1, &QScrollBar::valueChanged, this, [this](int value) {
        if (chart_)
            chart_->MarkRecord(value);
        if (recordsWindow_)
            recordsWindow_->SelectRecord(value);
    });
}

Form1::~Form1()
{
    // It reads the records, which go before the window's children.
    delete chart_;
    delete recordsWindow_;
    delete info_;
}

QString Form1::DesignTitle()
{
    return QStringLiteral("ORVENS CW Telemetry Decoder (QT7XV)");
}

QSize Form1::DesignSize() const
{
    return layout()->totalSizeHint();
}

void Form1::BuildMenus()
{
    // The captions keep the design's words, without access keys; the menus show the keys.
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    QAction* open = file->addAction(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("MenuFileOpen"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &Form1::MenuFileOpenClick);
    QAction* follow = file->addAction(QStringLiteral("Follow log\u2026"));
    follow->setObjectName(QStringLiteral("MenuFileFollow"));
    follow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(follow, &QAction::triggered, this, &Form1::MenuFileFollowClick);
    stopFollowing_ = file->addAction(QStringLiteral("Stop following"));
    stopFollowing_->setObjectName(QStringLiteral("MenuFileStopFollowing"));
    stopFollowing_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    stopFollowing_->setEnabled(false);
    connect(stopFollowing_, &QAction::triggered, this, &Form1::StopFollowing);
    recent_ = file->addMenu(QStringLiteral("Recent"));
    recent_->setObjectName(QStringLiteral("MenuFileRecent"));
    connect(recent_, &QMenu::aboutToShow, this, &Form1::FillRecentMenu);
    QAction* exportRecords = file->addAction(QStringLiteral("Export records\u2026"));
    exportRecords->setObjectName(QStringLiteral("MenuFileExport"));
    exportRecords->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(exportRecords, &QAction::triggered, this, &Form1::MenuFileExportClick);
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("MenuFileExit"));
    // Some systems have no standard key to quit.
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit, &QAction::triggered, this, [this] {
        RememberGeometry();
        QCoreApplication::exit(0);
    });

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("MnuView"));
    QAction* chart = view->addAction(QStringLiteral("Chart window\u2026"));
    chart->setObjectName(QStringLiteral("MenuViewChart"));
    connect(chart, &QAction::triggered, this, [this] { ShowChartWindow(); });
    QAction* table = view->addAction(QStringLiteral("Records"));
    table->setObjectName(QStringLiteral("MenuViewRecords"));
    table->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(table, &QAction::triggered, this, [this] { ShowRecordsTable(); });
    QAction* goTo = view->addAction(QStringLiteral("Go to record\u2026"));
    goTo->setObjectName(QStringLiteral("MenuViewGoTo"));
    goTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(goTo, &QAction::triggered, this, [this] {
        bool ok = false;
        const QString where = QInputDialog::getText(
            this, QStringLiteral("Go to record"),
            QStringLiteral("Record number (#N or N), or a time (HH:MM[:SS]) or date and time "
                           "(YYYY-MM-DD HH:MM[:SS]):"),
            QLineEdit::Normal, QString(), &ok);
        if (ok && !where.trimmed().isEmpty() && !GoTo(where))
            text7_->setText(QStringLiteral("No record at %1").arg(where.trimmed()));
    });

    QAction* info = menuBar()->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("MnuInfo"));
    info->setShortcut(QKeySequence::HelpContents);
    connect(info, &QAction::triggered, this, &Form1::ShowInfo);

    // F10 opens the first menu, as on most desktops; Alt alone reaches the bar too.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("MenuKey"));
    connect(menuKey, &QShortcut::activated, this, [this, file] {
        menuBar()->setActiveAction(file->menuAction());
    });
}

void Form1::FillRecentMenu()
{
    recent_->clear();
    const QStringList files = scripted_ ? QStringList() : settings_.RecentFiles();
    for (const QString& path : files) {
        QAction* action = recent_->addAction(Caption(QDir::toNativeSeparators(path)));
        connect(action, &QAction::triggered, this, [this, path] { OpenRecent(path); });
    }
    if (files.isEmpty())
        recent_->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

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

void Form1::Text8Change()
{
    if (loading_)
        return;  // refreshed once the whole text is in
    if (appending_) {
        RefreshAfterAppend();
        return;
    }
    // An undo or redo of a read log goes over all of its slices before the view follows.
    loading_ = true;
    slicedEdit_->Settle();
    loading_ = false;
    // The title names a file only while its text is in the box.
    if (!follower_ && openedUndoSteps_ >= 0 &&
        (text8_->document()->isEmpty() ||
         text8_->document()->availableUndoSteps() < openedUndoSteps_)) {
        openedUndoSteps_ = -1;
        setWindowTitle(DesignTitle());
        text7_->clear();
    }
    Refresh();
}

void Form1::RefreshAfterAppend()
{
    const RecordViewControls& c = view_->Controls();
    QScrollBar* navigator = c.HScroll1;
    const int before = navigator->maximum();
    const bool onLast = navigator->value() == before;
    const int count = std::max<int>(records_->RecordCount(), 1);
    {
        const QSignalBlocker quiet(navigator);
        navigator->setRange(1, count);
    }
    // As tail -f: whoever stands on the last record sees each new one.
    if (onLast && count > before) {
        navigator->setValue(count);  // shows it, and charts its layout
    } else {
        view_->WriteCounter(navigator->value());
        if (view_->ShownLayout() == FrameLayout::None)
            view_->ShowRecord(navigator->value());
    }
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
    c.Panel.Option1[0]->setChecked(true);
    view_->ChartSlot(0);
}

void Form1::ShowInfo()
{
    if (!info_)
        info_ = new Info;
    info_->show();
    info_->raise();
    info_->activateWindow();
}

void Form1::Command1Click()
{
    screenshot_->TakeScreenshot();
}

void Form1::SetMessageBox(Screenshot::MessageBox messageBox)
{
    messageBox_ = messageBox;
    screenshot_->SetMessageBox(std::move(messageBox));
}

bool Form1::OpenLog(const QString& path)
{
    if (loading_)
        return false;  // a drop that came while a log is read in
    QString reason;
    const QFileInfo info(path);
    // Only a regular file: a FIFO or a device would hold the window up, or never end.
    QFile file;
    if (OpenRegularFile(path, file, &reason) && file.size() > kLargestLog)
        reason = QStringLiteral("it is larger than %1 MB").arg(kLargestLog >> 20);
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
    // Read and decoded piece by piece as the box takes it: the whole file at once would hold
    // up the window for seconds.
    const qint64 size = std::max<qint64>(file.size(), 1);
    qint64 total = 0;
    TextDecoder decoder;
    std::string pending;  // decoded, not yet handed out: at most the start of a line
    QByteArray bytes;
    const PieceSource next = [&](qsizetype want) {
        Piece piece;
        bytes = file.read(want);
        total += bytes.size();
        // Up to one byte past the limit: a growing file reports no true size.
        if (file.error() != QFileDevice::NoError) {
            reason = file.errorString();
            piece.Failed = true;
            return piece;
        }
        if (total > kLargestLog) {
            reason = QStringLiteral("it is larger than %1 MB").arg(kLargestLog >> 20);
            piece.Failed = true;
            return piece;
        }
        pending.append(decoder.Feed(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
        piece.Last = bytes.isEmpty();
        if (piece.Last)
            pending.append(decoder.Finish());
        // Up to the last line end; a CR at the very end waits, as an LF may follow it.
        std::size_t cut = pending.size();
        if (!piece.Last) {
            const std::size_t end = pending.find_last_of("\r\n");
            cut = end == std::string::npos ? 0 : end + 1;
            if (cut != 0 && cut == pending.size() && pending.back() == '\r')
                --cut;
        }
        const std::u16string utf16 = Utf16FromUtf8(std::string_view(pending).substr(0, cut));
        pending.erase(0, cut);
        piece.Text = QString::fromUtf16(utf16.data(), qsizetype(utf16.size()));
        piece.Permille = int(std::min<qint64>(total * 1000 / size, 999));
        return piece;
    };
    if (!LoadText(next, ShownName(info.fileName())))
        return reason.isEmpty() ? false : cannotOpen();
    LogOpened(info.absoluteFilePath());
    // A new file starts at its first record.
    view_->Controls().HScroll1->setValue(1);
    const int count = records_->RecordCount();
    text7_->setText(count == 0 ? QStringLiteral("%1 holds no frame").arg(ShownName(info.fileName()))
                               : QStringLiteral("Opened %1: %2 records")
                                     .arg(ShownName(info.fileName()))
                                     .arg(count));
    return true;
}

bool Form1::LoadText(const PieceSource& next, const QString& name)
{
    if (loading_)
        return false;
    QTextDocument* document = text8_->document();
    const RecordViewControls& c = view_->Controls();
    const int shownBefore = c.HScroll1->value();
    const int slotBefore = std::max(view_->ChartedSlot(), 0);

    QProgressDialog progress(QStringLiteral("Opening %1\u2026").arg(name),
                             QStringLiteral("Cancel"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("LoadProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress_ = &progress;
    loading_ = true;

    // Slices of about 30 ms: the editor and the records take a slice's lines in time in
    // proportion to them, and events are handled between slices. Each slice is a step of its
    // own, so that a cancelled read is taken back as it came in; to the user the whole read
    // is one step.
    constexpr qint64 kSliceMs = 30;
    qsizetype slice = 1 << 16;  // bytes of the file
    bool first = true;
    bool cancelled = false;
    QTextCursor cursor(document);
    QElapsedTimer clock;
    const int stepsBefore = document->availableUndoSteps();
    slicedEdit_->Begin();
    for (;;) {
        clock.start();
        const Piece piece = next(slice);
        if (piece.Failed) {
            cancelled = true;
            break;
        }
        if (first || !piece.Text.isEmpty()) {
            cursor.beginEditBlock();
            if (first)
                cursor.select(QTextCursor::Document);
            else
                cursor.movePosition(QTextCursor::End);
            cursor.insertText(piece.Text);
            cursor.endEditBlock();
            first = false;
        }
        if (piece.Last)
            break;
        // At most twice as much next time: one quick slice (a busy machine's clock, a piece
        // without a line end) must not make the next one hold up the window.
        const qint64 spent = std::max<qint64>(clock.elapsed(), 1);
        slice = std::clamp<qsizetype>(slice * kSliceMs / spent, qsizetype{1} << 12,
                                      std::min<qsizetype>(slice * 2, qsizetype{1} << 24));
        progress.setValue(piece.Permille);
        // Until the dialog shows and blocks the window, typing would land between slices.
        QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
        if (progress.wasCanceled()) {
            cancelled = true;
            break;
        }
    }

    if (cancelled) {
        // Back slice by slice, the window answering between them; the text and the records
        // come back as they were.
        progress.setLabelText(QStringLiteral("Cancelling\u2026"));
        progress.setCancelButton(nullptr);
        const qint64 top = document->availableUndoSteps();
        while (slicedEdit_->UndoSlice()) {
            const qint64 left = document->availableUndoSteps() - stepsBefore;
            progress.setValue(int(std::clamp<qint64>(left * 1000 / std::max<qint64>(top - stepsBefore, 1), 0, 999)));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        document->clearUndoRedoStacks(QTextDocument::RedoStack);
        progress_ = nullptr;
        loading_ = false;
        if (first)
            return false;  // nothing taken
        Refresh();
        c.Panel.Option1[std::size_t(slotBefore)]->setChecked(true);
        c.HScroll1->setValue(shownBefore);
        return false;
    }
    slicedEdit_->End();
    progress_ = nullptr;
    loading_ = false;
    Refresh();
    text8_->moveCursor(QTextCursor::Start);
    return true;
}

bool Form1::FollowLog(const QString& path)
{
    if (loading_)
        return false;
    const QFileInfo info(path);
    // What is there already goes into the box at once, as Open would take it.
    if (info.isFile() && info.size() > kLargestLog) {
        messageBox_(QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("Cannot follow %1: it is larger than %2 MB")
                        .arg(ShownName(QDir::toNativeSeparators(path)))
                        .arg(kLargestLog >> 20));
        return false;
    }
    if (follower_)
        EndFollowing();
    auto follower = std::make_unique<LogFollower>(path);
    const qint64 size = std::max<qint64>(info.size(), 1);
    qint64 read = 0;
    const PieceSource next = [&](qsizetype want) {
        bool more = false;
        Piece piece;
        piece.Text = follower->ReadSome(std::size_t(want), more);
        read += want;
        piece.Last = !more;
        piece.Permille = int(std::min<qint64>(read * 1000 / size, 999));
        return piece;
    };
    followName_ = ShownName(info.fileName());
    QString first;
    bool more = false;
    first = follower->ReadSome(1 << 16, more);
    if (follower->Found()) {
        // The first piece is read already: hand it out first.
        bool handed = false;
        const PieceSource rest = [&](qsizetype want) {
            if (handed)
                return next(want);
            handed = true;
            Piece piece;
            piece.Text = std::move(first);
            piece.Last = !more;
            return piece;
        };
        if (!LoadText(rest, followName_))
            return false;
    }
    follower_ = std::move(follower);
    followNote_.clear();
    connect(follower_.get(), &LogFollower::LinesAppended, this, &Form1::AppendLines);
    connect(follower_.get(), &LogFollower::StartedOver, this, [this] {
        followNote_ = QStringLiteral(" (the file was truncated or replaced: its new text follows)");
        ShowFollowStatus();
    });
    connect(follower_.get(), &LogFollower::Problem, this, [this](const QString& reason) {
        text7_->setText(QStringLiteral("Following %1: %2").arg(followName_, reason));
    });
    follower_->Start();
    stopFollowing_->setEnabled(true);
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

void Form1::EndFollowing()
{
    follower_.reset();
    followPath_.clear();
    stopFollowing_->setEnabled(false);
}

void Form1::StopFollowing()
{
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

void Form1::AppendLines(const QString& lines)
{
    if (loading_ || lines.isEmpty())
        return;
    if (!followPath_.isEmpty() && !scripted_)
        settings_.AddRecentFile(followPath_);
    followPath_.clear();
    QScrollBar* scroll = text8_->verticalScrollBar();
    const bool atBottom = scroll->value() == scroll->maximum();
    QTextDocument* document = text8_->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // After a line the user left unfinished at the end, the file's lines start a line of
    // their own.
    const bool lineOpen = !cursor.block().text().isEmpty();
    // Not a step to undo: with undo off for the insertion, an hour's pass does not pile up
    // in the history (turning it off empties the history, so what was typed before the last
    // appended line cannot be undone).
    // The user's cursor at the end would be carried past the new lines: it stays put.
    QTextCursor user = text8_->textCursor();
    const int end = cursor.position();
    const int anchor = user.anchor(), position = user.position();
    openedUndoSteps_ = 0;  // the history is emptied below
    appending_ = true;
    document->setUndoRedoEnabled(false);
    slicedEdit_->Forget();
    cursor.insertText(lineOpen ? QLatin1Char('\n') + lines : lines);
    document->setUndoRedoEnabled(true);
    appending_ = false;
    if (anchor == end || position == end) {
        user.setPosition(anchor);
        user.setPosition(position, QTextCursor::KeepAnchor);
        text8_->setTextCursor(user);
    }
    if (atBottom)
        scroll->setValue(scroll->maximum());
}

bool Form1::OpenLogAsked(const QString& path)
{
    if (!FileLooksLikeText(path) &&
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
    openedUndoSteps_ = text8_->document()->availableUndoSteps();
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - ") + DesignTitle());
    RememberFolder(QFileInfo(path).absolutePath());
    if (!scripted_)
        settings_.AddRecentFile(path);
}

void Form1::RememberFolder(const QString& folder)
{
    lastFolder_ = folder;
    if (!scripted_)
        settings_.SetLastFolder(folder);
}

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

QString Form1::AskExportPath(const QString& folder)
{
    const QString csv = QStringLiteral("CSV (*.csv)");
    const QString jsonl = QStringLiteral("JSON Lines (*.jsonl)");
    QFileDialog dialog(this, QStringLiteral("Export records"), folder);
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({csv, jsonl});
    // The dialog adds the extension to a name without one before it looks for the file, so
    // its question whether to replace it is about the file that is written.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, jsonl](const QString& filter) {
                dialog.setDefaultSuffix(filter == jsonl ? QStringLiteral("jsonl")
                                                        : QStringLiteral("csv"));
            });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString path = dialog.selectedFiles().constFirst();
    // A desktop's own dialog may leave the extension out: added here, and the question asked
    // here, as the dialog would have.
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.'))) {
        path += QLatin1Char('.') + dialog.defaultSuffix();
        if (QFileInfo::exists(path) &&
            !question_(QStringLiteral("Export records"),
                       QStringLiteral("%1 already exists.\nDo you want to replace it?")
                           .arg(QFileInfo(path).fileName()),
                       QStringLiteral("Replace")))
            return QString();
    }
    return path;
}

bool Form1::TakeFileDrop(QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event);  // drag enter and move events are drop events
    const QStringList files = DroppedFiles(drop->mimeData());
    if (files.isEmpty())
        return false;
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        // Opened once the drop has ended: the message of a failure must not hold up the
        // program the file came from. One log is open at a time: the first.
        QMetaObject::invokeMethod(
            this,
            [this, files] {
                if (OpenLogAsked(files.front()) && files.size() > 1) {
                    messageBox_(QMessageBox::Information, QStringLiteral("Open"),
                                QStringLiteral("Only the first of the %1 dropped files was "
                                               "opened: %2")
                                    .arg(files.size())
                                    .arg(QDir::toNativeSeparators(files.front())));
                }
            },
            Qt::QueuedConnection);
    }
    return true;
}

void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!TakeFileDrop(event))
        QMainWindow::dragEnterEvent(event);
}

void Form1::dragMoveEvent(QDragMoveEvent* event)
{
    if (!TakeFileDrop(event))
        QMainWindow::dragMoveEvent(event);
}

void Form1::dropEvent(QDropEvent* event)
{
    if (!TakeFileDrop(event))
        QMainWindow::dropEvent(event);
}

QWidget* Form1::ShowChartWindow()
{
    const QScrollBar* navigator = view_->Controls().HScroll1;
    if (!chart_) {
        chart_ = new ChartWindow(*records_, this);
        chart_->setAttribute(Qt::WA_DeleteOnClose);
        const FrameLayout shown = records_->LayoutOf(navigator->value());
        if (shown != FrameLayout::None)
            chart_->SetLayout(shown);
        QList<int> chosen = scripted_ ? QList<int>() : settings_.ChartSlots();
        if (chosen.isEmpty())
            chosen = {std::max(view_->ChartedSlot(), 0)};
        chart_->SetSlots(chosen);
        if (scripted_ || !chart_->restoreGeometry(settings_.ChartGeometry()))
            PlaceBeside(chart_);
        connect(chart_, &ChartWindow::RecordChosen, this, [this](std::int64_t record) {
            QScrollBar* bar = view_->Controls().HScroll1;
            if (record >= bar->minimum() && record <= bar->maximum())
                bar->setValue(int(record));
        });
        connect(chart_, &ChartWindow::Closed, this, [this] {
            RememberChart();
            chart_ = nullptr;  // deleted once it has closed
        });
    }
    chart_->MarkRecord(navigator->value());
    chart_->show();
    chart_->raise();
    chart_->activateWindow();
    return chart_;
}

void Form1::PlaceBeside(QWidget* window) const
{
    // Beside the main window where the screen has room, else centred on it.
    const QScreen* screen = ScreenOf(frameGeometry());
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect main = frameGeometry();
    QSize size = window->size();
    if (!available.isEmpty())
        size = size.boundedTo(available.size());
    QRect place(QPoint(main.right() + 1, main.top()), size);
    if (available.isEmpty() || !available.contains(place)) {
        place.moveRight(main.left() - 1);
        if (available.isEmpty() || !available.contains(place)) {
            place.moveCenter(main.center());
            if (!available.isEmpty()) {
                place.moveLeft(std::clamp(place.left(), available.left(), available.right() - size.width() + 1));
                place.moveTop(std::clamp(place.top(), available.top(), available.bottom() - size.height() + 1));
            }
        }
    }
    if (!available.isEmpty() && place.bottom() > available.bottom())
        place.moveBottom(available.bottom());
    window->resize(size);
    window->move(place.topLeft());
}

QWidget* Form1::ShowRecordsTable()
{
    if (!recordsWindow_) {
        recordsWindow_ = new RecordsWindow(*records_, this);
        recordsWindow_->setAttribute(Qt::WA_DeleteOnClose);
        recordsWindow_->Table().SetLimits(limits_);
        PlaceBeside(recordsWindow_);
        connect(recordsWindow_, &RecordsWindow::LimitsAsked, this, &Form1::EditLimits);
        connect(recordsWindow_, &RecordsWindow::RecordChosen, this, [this](std::int64_t record) {
            QScrollBar* bar = view_->Controls().HScroll1;
            if (record >= bar->minimum() && record <= bar->maximum())
                bar->setValue(int(record));
        });
        // After the records change the navigator may stay put: the row follows it anyway.
        connect(records_.get(), &TextRecords::RecordsChanged, recordsWindow_, [this] {
            QTimer::singleShot(0, recordsWindow_, [this] {
                recordsWindow_->SelectRecord(view_->Controls().HScroll1->value());
            });
        });
    }
    recordsWindow_->SelectRecord(view_->Controls().HScroll1->value());
    recordsWindow_->show();
    recordsWindow_->raise();
    recordsWindow_->activateWindow();
    return recordsWindow_;
}

void Form1::SetLimits(const SlotLimits& limits)
{
    limits_ = limits;
    if (!scripted_)
        settings_.SetLimits(limits_);
    view_->SetLimits(limits_);
    if (recordsWindow_)
        recordsWindow_->Table().SetLimits(limits_);
}

void Form1::EditLimits(FrameLayout layout, int slot)
{
    const LayoutTable* table = TableOf(layout);
    if (!table || slot < 0 || slot >= kSlotCount)
        return;
    SlotLimits limits = limits_;
    SlotLimit& limit = limits[{layout, slot}];
    if (!EditSlotLimit(this, QString::fromUtf8(table->Slots[std::size_t(slot)].Caption), limit))
        return;
    if (limit.IsEmpty())
        limits.erase({layout, slot});
    SetLimits(limits);
}

bool Form1::GoTo(const QString& where)
{
    const std::int64_t record = FindRecord(*records_, where);
    QScrollBar* bar = view_->Controls().HScroll1;
    if (record < bar->minimum() || record > bar->maximum() || records_->RecordCount() == 0)
        return false;
    bar->setValue(int(record));
    return true;
}

void Form1::RememberChart()
{
    if (scripted_ || !chart_)
        return;
    settings_.SetChartGeometry(chart_->saveGeometry());
    settings_.SetChartSlots(chart_->Slots());
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick &&
        watched == view_->Controls().MSChart1->viewport()) {
        ShowChartWindow();
        return true;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Anything but a file falls through to the control, plain text to the paste box.
        if (TakeFileDrop(event))
            return true;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    PlaceOnScreen();
    // Once the window manager has framed the window, its real frame may reach further.
    QTimer::singleShot(0, this, [this] {
        const QScreen* screen = ScreenOf(geometry());
        if (isMaximized() || isFullScreen() || !screen || scripted_)
            return;
        const QRect available = screen->availableGeometry();
        const QRect frame = frameGeometry();
        const QRect fitted = FitFrame(frame, available);
        if (fitted != frame) {
            const QRect inner = geometry();
            const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                                   frame.right() - inner.right(), frame.bottom() - inner.bottom());
            setGeometry(fitted.marginsRemoved(margins));
        }
    });
}

void Form1::PlaceOnScreen()
{
    if (scripted_) {
        resize(DesignSize());
        return;
    }
    const QByteArray remembered = settings_.WindowGeometry();
    // Qt brings a place remembered on a screen that is gone back onto one.
    if (!remembered.isEmpty() && restoreGeometry(remembered) && (isMaximized() || isFullScreen()))
        return;
    const QScreen* screen = ScreenOf(geometry());
    if (!screen)
        return;
    // Until the window manager has framed the window its frame is unknown: a usual one is
    // assumed, so that a title bar does not end up above the screen's top.
    QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (margins.isNull())
        margins = kUsualFrame;
    const QRect available = screen->availableGeometry();
    const QRect frame = remembered.isEmpty()
                            ? CentredFrame(DesignSize(), margins, available)
                            : FitFrame(geometry().marginsAdded(margins), available);
    setGeometry(frame.marginsRemoved(margins));
}

const QScreen* Form1::ScreenOf(const QRect& place) const
{
    // A remembered place may lie on another screen than the one the window was made on.
    if (const QScreen* found = QGuiApplication::screenAt(place.center()))
        return found;
    return screen();
}

void Form1::RememberGeometry()
{
    if (!scripted_ && placed_)
        settings_.SetWindowGeometry(saveGeometry());
    // However the program ends, the chart window's slots and place are kept too.
    RememberChart();
}

void Form1::closeEvent(QCloseEvent* event)
{
    RememberGeometry();
    if (chart_)
        chart_->close();
    // The Info dialog has no owner, so it would keep the program running on its own.
    if (info_)
        info_->close();
    if (progress_)
        progress_->cancel();
    if (follower_)
        EndFollowing();
    QMainWindow::closeEvent(event);
}

}  // namespace orvens
