/*
 * Shows a modal dialog with two boxes filled from a slot's low and high limits, keeps OK enabled
 * only while each box is empty or reads as a number, and on acceptance writes both boxes back into
 * the limit. Value does the reading for both the live check and the final write, so both apply the
 * same rule.
 */
#include "view/slot_limit_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace orvens {

namespace {

QString Text(const std::optional<double>& value)
{
    // An unset limit leaves the box empty, so its "none" placeholder shows; a set one is written
    // in the user's locale with up to 12 significant digits.
    return value ? QLocale().toString(*value, 'g', 12) : QString();
}

// Empty text is no limit and leaves *ok alone; text that neither reading understands clears *ok
// and gives no value. *ok is only ever lowered, so one flag gathers the result of several boxes.
std::optional<double> Value(const QLineEdit* box, bool* ok)
{
    const QString text = box->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool read = false;
    double value = QLocale().toDouble(text, &read);
    if (!read)
        value = text.toDouble(&read);  // a point is always understood
    *ok = *ok && read;
    return read ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

bool EditSlotLimit(QWidget* parent, const QString& caption, SlotLimit& limit)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SlotLimitDialog"));
    dialog.setWindowTitle(QStringLiteral("Limits of %1").arg(caption));
    auto* form = new QFormLayout(&dialog);
    auto* low = new QLineEdit(Text(limit.Low));
    low->setObjectName(QStringLiteral("LimitLow"));
    auto* high = new QLineEdit(Text(limit.High));
    high->setObjectName(QStringLiteral("LimitHigh"));
    for (QLineEdit* box : {low, high})
        box->setPlaceholderText(QStringLiteral("none"));
    form->addRow(QStringLiteral("Low:"), low);
    form->addRow(QStringLiteral("High:"), high);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Only numbers, or nothing, are taken.
    const auto check = [&] {
        // Runs on every edit of either box, so OK follows the text as it is typed.
        bool ok = true;
        Value(low, &ok);
        Value(high, &ok);
        buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
    };
    QObject::connect(low, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(high, &QLineEdit::textChanged, &dialog, check);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    bool ok = true;
    // Both boxes are written even if one fails; a failed box becomes no limit, and false is
    // returned.
    limit.Low = Value(low, &ok);
    limit.High = Value(high, &ok);
    return ok;
}

}  // namespace orvens
