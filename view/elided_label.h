#pragma once
// A label for texts that may be longer than it is wide: it always shows its text as plain text,
// and a text that does not fit is shortened inside its file path, if it holds one, so that the
// words of a message stay readable. The whole text is the tool tip then, above the label's own.

#include <QLabel>

namespace orvens {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as painted: whole when it fits, else shortened.
    QString ShownText() const;

    // `text` shortened to `width` pixels of `metrics`: a path in it loses characters from its
    // middle; a text without a path, or whose other words alone are too wide, loses its end.
    static QString Shorten(const QString& text, const QFontMetrics& metrics, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool Fits() const;
};

}  // namespace orvens
