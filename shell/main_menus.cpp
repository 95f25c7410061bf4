/*
 * Builds the main window's menu bar and turns each choice into a signal, leaving the work to
 * whoever connects to it. The constructor adds File, View and an Info action straight onto the
 * window's own menu bar, giving each action an object name and a shortcut. The Recent submenu is
 * rebuilt from the `recentFiles` callback every time it is about to open, so it always reflects
 * the list at that moment. Stop following starts disabled and is reached from outside through
 * StopFollowing(). The object is a child of the window and is deleted with it.
 */
#include "shell/main_menus.h"

#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace orvens {

namespace {

// A menu caption shows "&" as it is.
QString Caption(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

// Gives the new action its object name and shortcut, and returns it so the caller can connect it
// or keep it; an empty key sequence, as the Chart window entry passes, leaves it without a
// shortcut.
QAction* AddAction(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    return action;
}

}  // namespace

// QObject(window) hands ownership to the window; `window_` is also kept as the Go to dialog's
// parent and for the F10 shortcut.
MainMenus::MainMenus(QMainWindow* window, std::function<QStringList()> recentFiles)
    : QObject(window), window_(window), recentFiles_(std::move(recentFiles))
{
    // The captions keep the design's words, without access keys; the menus show the keys.
    QMenuBar* bar = window->menuBar();
    file_ = bar->addMenu(QStringLiteral("File"));
    file_->setObjectName(QStringLiteral("MnuFile"));
    connect(AddAction(file_, "MenuFileOpen", QStringLiteral("Open"), QKeySequence::Open),
            &QAction::triggered, this, &MainMenus::OpenAsked);
    connect(AddAction(file_, "MenuFileFollow", QStringLiteral("Follow log\u2026"),
                      QKeySequence(Qt::CTRL | Qt::Key_L)),
            &QAction::triggered, this, &MainMenus::FollowAsked);
    stopFollowing_ = AddAction(file_, "MenuFileStopFollowing", QStringLiteral("Stop following"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // Stays disabled until a follow starts; only the window turns it on, through StopFollowing().
    stopFollowing_->setEnabled(false);
    connect(stopFollowing_, &QAction::triggered, this, &MainMenus::StopFollowingAsked);
    recent_ = file_->addMenu(QStringLiteral("Recent"));
    recent_->setObjectName(QStringLiteral("MenuFileRecent"));
    // The submenu holds nothing until it first opens; it is refilled on every opening.
    connect(recent_, &QMenu::aboutToShow, this, &MainMenus::FillRecentMenu);
    connect(AddAction(file_, "MenuFileExport", QStringLiteral("Export records\u2026"),
                      QKeySequence(Qt::CTRL | Qt::Key_E)),
            &QAction::triggered, this, &MainMenus::ExportAsked);
    file_->addSeparator();
    // Some systems have no standard key to quit.
    connect(AddAction(file_, "MenuFileExit", QStringLiteral("Exit"),
                      QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, &MainMenus::ExitAsked);

    view_ = bar->addMenu(QStringLiteral("View"));
    view_->setObjectName(QStringLiteral("MnuView"));
    connect(AddAction(view_, "MenuViewChart", QStringLiteral("Chart window\u2026"), {}),
            &QAction::triggered, this, &MainMenus::ChartAsked);
    connect(AddAction(view_, "MenuViewRecords", QStringLiteral("Records"),
                      QKeySequence(Qt::CTRL | Qt::Key_R)),
            &QAction::triggered, this, &MainMenus::RecordsAsked);
    connect(AddAction(view_, "MenuViewGoTo", QStringLiteral("Go to record\u2026"),
                      QKeySequence(Qt::CTRL | Qt::Key_G)),
            &QAction::triggered, this, [this] {
                bool ok = false;
                const QString where = QInputDialog::getText(
                    window_, QStringLiteral("Go to record"),
                    QStringLiteral("Record number (#N or N), or a time (HH:MM[:SS]) or date and "
                                   "time (YYYY-MM-DD HH:MM[:SS]):"),
                    QLineEdit::Normal, QString(), &ok);
                // Cancelling leaves `ok` false, and input made only of spaces is dropped; "  #12 "
                // is sent as "#12".
                if (ok && !where.trimmed().isEmpty())
                    emit GoToAsked(where.trimmed());
            });

    // Info is an action on the bar itself rather than a menu, so one click triggers it.
    QAction* info = bar->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("MnuInfo"));
    info->setShortcut(QKeySequence::HelpContents);
    connect(info, &QAction::triggered, this, &MainMenus::InfoAsked);

    // F10 opens the first menu, as on most desktops; Alt alone reaches the bar too.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), window);
    menuKey->setObjectName(QStringLiteral("MenuKey"));
    // Making File the bar's active action highlights it as if it had been clicked.
    connect(menuKey, &QShortcut::activated, this,
            [this] { window_->menuBar()->setActiveAction(file_->menuAction()); });
}

void MainMenus::FillRecentMenu()
{
    // Without this, each opening would add the list again below the previous one.
    recent_->clear();
    const QStringList files = recentFiles_();
    for (const QString& path : files) {
        // Caption doubles each '&', so a path such as "R&D/log.txt" shows its ampersand instead of
        // underlining the next letter.
        QAction* action = recent_->addAction(Caption(QDir::toNativeSeparators(path)));
        // `path` is captured by value, so each entry emits its own path after the loop has moved
        // on.
        connect(action, &QAction::triggered, this, [this, path] { emit RecentAsked(path); });
    }
    // An empty list still shows one disabled entry, so the submenu never opens blank.
    if (files.isEmpty())
        recent_->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

}  // namespace orvens
