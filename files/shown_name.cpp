/*
 * Copies a name, writing each control character as \xNN hex so a message shows it rather than
 * acting on it.
 */
#include "files/shown_name.h"

namespace orvens {

QString ShownName(const QString& name)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        // For example, ESC (U+001B) becomes \x1b, padded to at least two lowercase digits.
        if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

}  // namespace orvens
