#include "shell/main_window.h"

#include <algorithm>
#include <limits>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "decoding/text_encoding.h"
#include "export/record_export.h"
#include "export/safe_file.h"
#include "shell/artwork.h"
#include "shell/info_dialog.h"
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

// The first local file a drag carries, or an empty text.
QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

}  // namespace

Form1::Form1(const QString& applicationFolder, QWidget* parent)
    : QMainWindow(parent),
      applicationFolder_(applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                     : applicationFolder)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("ORVENS CW Telemetry Decoder (QT7XV)"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(OrvensIcon());

    const QFont windowFont = DesignFont(Typeface::SansSerif, 13, true);
    const QFont smallFont = DesignFont(Typeface::SansSerif, 11);
    const QColor buttonFace = palette().color(QPalette::Button);

    auto* inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("InnerArea"));
    inner->setFont(windowFont);
    inner->setFixedSize(Pixels(9945), Pixels(8745));
    setCentralWidget(inner);

    text8_ = Place(new QPlainTextEdit(inner), "Text8", TwipsRect(120, 0, 9735, 1335),
                   DesignFont(Typeface::CourierNew, 12));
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

    // The counter reaches left into the status line's room (by design it is 49 pixels wide,
    // too narrow for counts past a few hundred): "#2147483647 / 2147483647" fits. Both keep
    // their right edges.
    text7_ = Place(new QLineEdit(inner), "Text7", TwipsRect(720, 8280, 4935, 255), smallFont);
    text7_->setFrame(false);
    // The status line is only written by the program; Tab passes it by.
    text7_->setFocusPolicy(Qt::ClickFocus);
    SetColours(text7_, QPalette::Base, buttonFace, QColor(DesignColour(0x00808080)));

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
        box.exec();
    };
    fileDialog_ = [this](bool save, const QString& folder) {
        const QString logs = QStringLiteral("Logs (*.txt *.log);;All files (*)");
        if (!save)
            return QFileDialog::getOpenFileName(this, QStringLiteral("Open"), folder, logs);
        QString filter;
        QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export records"), folder,
            QStringLiteral("CSV (*.csv);;JSON Lines (*.jsonl)"), &filter);
        // A name without an extension takes the chosen type's.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += filter.startsWith(QStringLiteral("JSON")) ? QStringLiteral(".jsonl")
                                                               : QStringLiteral(".csv");
        return path;
    };

    BuildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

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
            [this](int value) { view_->Navigate(value); });
    for (int slot = 0; slot < kSlotCount; ++slot) {
        connect(controls.Panel.Option1[std::size_t(slot)], &QRadioButton::toggled, this,
                [this, slot](bool on) {
                    if (on)
                        view_->SelectSlot(slot);
                });
    }
    connect(command1_, &QPushButton::clicked, this, &Form1::Command1Click);
}

Form1::~Form1()
{
    delete info_;
}

void Form1::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    QAction* open = file->addAction(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("MenuFileOpen"));
    connect(open, &QAction::triggered, this, &Form1::MenuFileOpenClick);
    QAction* exportRecords = file->addAction(QStringLiteral("Export records\u2026"));
    exportRecords->setObjectName(QStringLiteral("MenuFileExport"));
    connect(exportRecords, &QAction::triggered, this, &Form1::MenuFileExportClick);
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("MenuFileExit"));
    connect(exit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });

    QAction* info = menuBar()->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("MnuInfo"));
    connect(info, &QAction::triggered, this, &Form1::ShowInfo);
}

void Form1::Text8Change()
{
    Refresh();
}

void Form1::Refresh()
{
    const RecordViewControls& c = view_->Controls();
    view_->WriteCounter(c.HScroll1->value());
    // The navigator walks every record. A lower maximum than 1 would drag the minimum down
    // with it.
    c.HScroll1->setRange(1, std::max<int>(records_->RecordCount(), 1));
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
    QByteArray bytes;
    QString reason;
    const QFileInfo info(path);
    // Only a regular file: a FIFO or a device would hold the window up, or never end.
    QFile file;
    if (OpenRegularFile(path, file, &reason)) {
        // Read one byte past the limit: a growing file reports no true size.
        bytes = file.size() > kLargestLog ? QByteArray() : file.read(kLargestLog + 1);
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
        else if (file.size() > kLargestLog || bytes.size() > kLargestLog)
            reason = QStringLiteral("it is larger than %1 MB").arg(kLargestLog >> 20);
    }
    if (!reason.isEmpty()) {
        messageBox_(QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("Cannot open %1: %2")
                        .arg(ShownName(QDir::toNativeSeparators(path)), reason));
        return false;
    }

    const std::u16string text = Utf16FromUtf8(
        Utf8FromFileBytes(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
    bytes.clear();
    // One edit of the document: one change of the box, one pass, and one step to undo.
    QTextCursor cursor(text8_->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(QString::fromUtf16(text.data(), qsizetype(text.size())));
    cursor.endEditBlock();
    text8_->moveCursor(QTextCursor::Start);
    lastFolder_ = info.absolutePath();
    return true;
}

bool Form1::ExportRecords(const QString& path)
{
    QString reason;
    if (WriteRecordsFile(path, PasteBoxText(*text8_->document()), &reason)) {
        lastFolder_ = QFileInfo(path).absolutePath();
        return true;
    }
    messageBox_(QMessageBox::Warning, QStringLiteral("Error"),
                QStringLiteral("Cannot write %1: %2")
                    .arg(ShownName(QDir::toNativeSeparators(path)), reason));
    return false;
}

void Form1::MenuFileOpenClick()
{
    const QString path = fileDialog_(false, lastFolder_);
    if (!path.isEmpty())
        OpenLog(path);
}

void Form1::MenuFileExportClick()
{
    const QString path = fileDialog_(true, lastFolder_);
    if (!path.isEmpty())
        ExportRecords(path);
}

bool Form1::TakeFileDrop(QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event);  // drag enter and move events are drop events
    const QString path = DroppedFile(drop->mimeData());
    if (path.isEmpty())
        return false;
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        // Opened once the drop has ended: the message of a failure must not hold up the
        // program the file came from.
        QMetaObject::invokeMethod(this, [this, path] { OpenLog(path); }, Qt::QueuedConnection);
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

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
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
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void Form1::closeEvent(QCloseEvent* event)
{
    // The Info dialog has no owner, so it would keep the program running on its own.
    if (info_)
        info_->close();
    QMainWindow::closeEvent(event);
}

}  // namespace orvens
