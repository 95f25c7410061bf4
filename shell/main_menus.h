#pragma once
// The main window's menu bar: File, View and Info with their keys. It only says what was
// chosen; the window does it.

#include <functional>

#include <QObject>
#include <QStringList>

class QAction;
class QMainWindow;
class QMenu;

namespace orvens {

class MainMenus : public QObject {
    Q_OBJECT
public:
    // `recentFiles` lists File -> Recent when it opens.
    MainMenus(QMainWindow* window, std::function<QStringList()> recentFiles);

    // Enabled while a log is followed.
    QAction* StopFollowing() const { return stopFollowing_; }
    QMenu* File() const { return file_; }
    QMenu* View() const { return view_; }

signals:
    void OpenAsked();
    void FollowAsked();
    void StopFollowingAsked();
    void RecentAsked(const QString& path);
    void ExportAsked();
    void ExitAsked();
    void ChartAsked();
    void RecordsAsked();
    // Ctrl+G: what the user typed, trimmed, never empty.
    void GoToAsked(const QString& where);
    void InfoAsked();

private:
    void FillRecentMenu();

    QMainWindow* window_;
    std::function<QStringList()> recentFiles_;
    QMenu* file_ = nullptr;
    QMenu* view_ = nullptr;
    QMenu* recent_ = nullptr;
    QAction* stopFollowing_ = nullptr;
};

}  // namespace orvens
