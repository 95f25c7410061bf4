#include "view/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace orvens {

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// The span from the first to the last blank-separated word that holds a path separator, so
// that a folder name with blanks stays one path; empty when no word holds one.
std::pair<qsizetype, qsizetype> PathSpan(const QString& text)
{
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsSeparator(text[i]))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return {0, 0};
    while (first > 0 && !text[first - 1].isSpace())
        --first;
    while (last + 1 < text.size() && !text[last + 1].isSpace())
        ++last;
    return {first, last + 1};
}

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    // Titles and messages come from pasted text and file paths: never markup.
    setTextFormat(Qt::PlainText);
}

QString ElidedLabel::Shorten(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const auto [begin, end] = PathSpan(text);
    if (end > begin) {
        const QString before = text.left(begin);
        const QString after = text.mid(end);
        const int room = width - metrics.horizontalAdvance(before + after);
        const QString path =
            metrics.elidedText(text.mid(begin, end - begin), Qt::ElideMiddle, room);
        // A path shortened to nothing but the ellipsis says nothing; then the end goes instead.
        if (room > 0 && path.size() > 1)
            return before + path + after;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

bool ElidedLabel::Fits() const
{
    return fontMetrics().horizontalAdvance(text()) <= contentsRect().width();
}

QString ElidedLabel::ShownText() const
{
    return Shorten(text(), fontMetrics(), contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    if (Fits()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          ShownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !Fits()) {
        // Tool tips take markup; the text is shown as it is, and the label's own tip (a
        // record's received time) below it.
        QString tip = Qt::convertFromPlainText(text(), Qt::WhiteSpaceNoWrap);
        if (!toolTip().isEmpty())
            tip += Qt::convertFromPlainText(toolTip(), Qt::WhiteSpaceNoWrap);
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(event);
}

}  // namespace orvens
