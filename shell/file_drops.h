#pragma once
// Files dropped anywhere on a window: on the window itself and on the controls that would
// take a drop themselves (a text box would insert the file's name). Anything but local files
// falls through to the control, plain text to the paste box.

#include <QObject>
#include <QStringList>

class QWidget;

namespace orvens {

class FileDrops : public QObject {
    Q_OBJECT
public:
    // Watches `window` and those of its children that accept drops now.
    explicit FileDrops(QWidget* window);

signals:
    // Once the drop has ended, so that whatever it leads to does not hold up the program the
    // files came from.
    void Dropped(const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace orvens
