#include "shell/window_archive.h"

#include <optional>
#include <string>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "archive/archive_feed.h"
#include "archive/archive_store.h"
#include "model/archive_series.h"
#include "records/log_decoder.h"
#include "records/output_buffer.h"
#include "shell/main_menus.h"
#include "shell/window_geometry.h"
#include "view/archive_chart_window.h"

namespace orvens {

// Opens the archive and stores, off the window's thread: the decoder reads the received times
// as orvens-decode does, and the feed stores its records in batches.
class ArchiveWorker : public QObject {
public:
    explicit ArchiveWorker(WindowArchive* told) : told_(told) {}

    void Open(const ArchiveSetup& setup)
    {
        Close();
        setup_ = setup;
        if (setup_.On)
            TryOpen();
    }

    void Close()
    {
        decoder_.reset();
        feed_.reset();
        store_.reset();
    }

    void Take(const std::string& text, const std::string& source, WindowArchive::Piece piece,
              const FrameDoubts& doubts)
    {
        // An archive that could not be opened is tried again with each piece: the file may be
        // free now, and what it did not take is said each time.
        if (!feed_ && (!setup_.On || !TryOpen()))
            return;
        try {
            // More of another source (listening after following) is a text of its own.
            if (piece != WindowArchive::Piece::More || !decoder_ ||
                QString::fromStdString(source) != source_) {
                decoder_.emplace(records::DecodeOptions{}, out_);
                decoder_->ObserveRecords([this](const FrameHit& hit, std::string_view received) {
                    Store(hit, received);
                });
                doubts_ = {};
                feed_->SetSource(source);
                source_ = QString::fromStdString(source);
                storedBefore_ = feed_->Stored();
                undatedBefore_ = feed_->Undated();
            }
            // Kept for the rest of the text: a line's record may come with the next piece.
            doubts_.Merge(doubts);
            decoder_->FeedText(text);
            if (piece == WindowArchive::Piece::Whole)
                decoder_->EndText();
            feed_->Flush();
            if (piece == WindowArchive::Piece::Whole)
                decoder_.reset();
        } catch (const std::exception& e) {
            Say(QStringLiteral("Archive: %1; %2 records of %3 were stored, the rest were not")
                    .arg(QString::fromUtf8(e.what()))
                    .arg(feed_->Stored() - storedBefore_)
                    .arg(source_));
            // The next piece starts over with a feed whose batch is empty.
            decoder_.reset();
            feed_.emplace(*store_, station_);
            return;
        }
        QString said = QStringLiteral("Archived %1 records of %2 in %3")
                           .arg(feed_->Stored() - storedBefore_)
                           .arg(source_, QString::fromStdString(store_->Name()));
        if (const auto undated = feed_->Undated() - undatedBefore_; undated != 0)
            said += QStringLiteral("; %1 records without a date were not archived").arg(undated);
        if (const auto waiting = store_->Waiting(); waiting != 0)
            said += QStringLiteral("; %1 wait for the shared archive in %2")
                        .arg(waiting)
                        .arg(QString::fromStdString(archive::DefaultArchiveFile()));
        Say(said);
    }

private:
    void Store(const FrameHit& hit, std::string_view received)
    {
        const std::optional<FrameDoubt> doubt = doubts_.Find(hit.Frame);
        if (!doubt) {
            feed_->Take(hit, received);
            return;
        }
        records::Uncertainty uncertainty;
        uncertainty.Title = doubt->Title;
        for (int slot = 0; slot < 32; ++slot) {
            if (doubt->Slot(slot))
                uncertainty.Slots.push_back(slot);
        }
        feed_->Take(hit, received, &uncertainty);
    }

    bool TryOpen()
    {
        station_ = setup_.Station.toStdString();
        try {
            store_ = archive::OpenArchive(archive::PlaceOf(setup_.Place.toStdString()));
        } catch (const std::exception& e) {
            Say(QStringLiteral("Archive: %1; nothing is stored").arg(QString::fromUtf8(e.what())));
            return false;
        }
        feed_.emplace(*store_, station_);
        return true;
    }

    void Say(const QString& said)
    {
        QMetaObject::invokeMethod(told_, [told = told_, said] { emit told->Said(said); },
                                  Qt::QueuedConnection);
    }

    WindowArchive* told_;
    ArchiveSetup setup_;
    // The records' CSV is not wanted: only the received times and frames the decoder finds.
    records::OutputBuffer out_{[](std::string_view) { return true; }, 1 << 12};
    std::unique_ptr<archive::ArchiveStore> store_;
    std::optional<archive::ArchiveFeed> feed_;
    std::optional<records::LogDecoder> decoder_;
    FrameDoubts doubts_;  // of the frames heard from sound in the text the decoder is reading
    std::string station_;
    QString source_;
    std::uint64_t storedBefore_ = 0;
    std::uint64_t undatedBefore_ = 0;
};

WindowArchive::WindowArchive(MainMenus& menus, const LastingSettings& settings, QWidget* owner)
    : QObject(owner), settings_(settings), owner_(owner)
{
    worker_ = new ArchiveWorker(this);
    worker_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("archive"));
    thread_.start();

    QAction* setup = new QAction(QStringLiteral("Archive\u2026"), this);
    setup->setObjectName(QStringLiteral("MenuFileArchive"));
    // Beside the other entries that take text in, before Recent.
    QAction* before = nullptr;
    for (QAction* action : menus.File()->actions()) {
        if (action->menu() && action->menu()->objectName() == QLatin1String("MenuFileRecent"))
            before = action;
    }
    menus.File()->insertAction(before, setup);
    connect(setup, &QAction::triggered, this, &WindowArchive::AskSetup);
    QAction* chart = menus.View()->addAction(QStringLiteral("Archive\u2026"));
    chart->setObjectName(QStringLiteral("MenuViewArchive"));
    connect(chart, &QAction::triggered, this, [this] { ShowChart(); });

    setup_ = ReadArchiveSetup(settings_);
    Apply();
}

WindowArchive::~WindowArchive()
{
    delete chart_;
    // What was taken is stored before the program ends.
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->Close(); },
                              Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete worker_;
}

void WindowArchive::SetScripted(bool scripted)
{
    if (scripted == scripted_)
        return;
    scripted_ = scripted;
    setup_ = scripted ? ArchiveSetup{} : ReadArchiveSetup(settings_);
    Apply();
}

bool WindowArchive::SetSetup(const ArchiveSetup& setup)
{
    if (const QString problem = ArchiveSetupProblem(setup); !problem.isEmpty()) {
        emit Said(QStringLiteral("Archive: %1").arg(problem));
        return false;
    }
    const bool placeChanged = setup.Place != setup_.Place;
    setup_ = setup;
    if (!scripted_)
        WriteArchiveSetup(settings_, setup_);
    Apply();
    if (placeChanged && chart_)
        chart_->close();  // it charts the archive it was opened on
    return true;
}

void WindowArchive::AskSetup()
{
    ArchiveSettingsDialog dialog(setup_, owner_);
    if (dialog.exec() == QDialog::Accepted)
        SetSetup(dialog.Setup());
}

void WindowArchive::Apply()
{
    QMetaObject::invokeMethod(worker_, [worker = worker_, setup = setup_] { worker->Open(setup); },
                              Qt::QueuedConnection);
}

void WindowArchive::Take(const QString& text, const QString& source, Piece piece,
                         const FrameDoubts& doubts)
{
    if (!setup_.On || text.isEmpty())
        return;
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, text = text.toStdString(), source = source.toStdString(), piece,
         doubts] { worker->Take(text, source, piece, doubts); },
        Qt::QueuedConnection);
}

void WindowArchive::Settle()
{
    QMetaObject::invokeMethod(worker_, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

ArchiveChartWindow* WindowArchive::ShowChart()
{
    if (!chart_) {
        Settle();  // what was taken so far is in the chart
        std::shared_ptr<ArchiveSeries> series;
        try {
            series = std::make_shared<ArchiveSeries>(
                archive::OpenArchive(archive::PlaceOf(setup_.Place.toStdString())));
        } catch (const std::exception& e) {
            emit Said(QStringLiteral("Archive: %1").arg(QString::fromUtf8(e.what())));
            return nullptr;
        }
        chart_ = new ArchiveChartWindow(*series, owner_);
        // The archive stays open as long as its chart, which may outlive a change of place
        // by a moment.
        connect(chart_, &QObject::destroyed, this, [series] {});
        chart_->setAttribute(Qt::WA_DeleteOnClose);
        PlaceBeside(chart_, owner_);
        connect(chart_, &ArchiveChartWindow::FrameChosen, this, &WindowArchive::FrameChosen);
    }
    chart_->show();
    chart_->raise();
    chart_->activateWindow();
    return chart_;
}

}  // namespace orvens
