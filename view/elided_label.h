#pragma once
// A label that shows a text too long for it shortened at its start, with the whole text as its
// tool tip, so that a message about a long file path keeps its ending in sight.

#include <QLabel>

namespace orvens {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as painted: whole when it fits, else shortened at its start.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool Fits() const;
};

}  // namespace orvens
