#pragma once
// A fresh main window per test, shown on the offscreen platform, and ways to reach its
// controls by their design names and to feed its paste box as a user does.

#include <memory>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QtCharts/QLineSeries>
#include <gtest/gtest.h>

#include "shell/main_window.h"
#include "view/design_units.h"
#include "view/slot_chart.h"

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace orvens::testing {

// The text a label shows to the eye, as its text format makes it read its text.
inline QString ReadAs(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A layout A line and a layout B line (the frames of the decoding core's worked examples)
// at reception time `time`; an empty time gives a line without one.
inline QString LineA(const QString& time = QStringLiteral("10:15"))
{
    return (time.isEmpty() ? QString() : time + QStringLiteral(":30 ")) +
           QStringLiteral("qz4ra x abcde 7 1a2b3c4d5e6f7a8b");
}
inline QString LineB(const QString& time = QStringLiteral("10:16"))
{
    return (time.isEmpty() ? QString() : time + QStringLiteral(":30 ")) +
           QStringLiteral("qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d");
}

// `count` layout A lines with the minutes 00, 01, ... as reception times.
inline QString ManyLinesA(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << LineA(
            QStringLiteral("%1:%2").arg(10 + i / 60).arg(i % 60, 2, 10, QLatin1Char('0')));
    return lines.join(QStringLiteral("\r\n"));
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What an earlier test's window remembered (place, size, recent files) starts afresh.
        LastingSettings().Clear();
        window = std::make_unique<Form1>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    template <class T = QWidget>
    T* Find(const QString& name) const
    {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QString Slot(const char* kind, int slot) const
    {
        return QStringLiteral("%1(%2)").arg(QLatin1String(kind)).arg(slot);
    }
    QPlainTextEdit* Text8() const { return Find<QPlainTextEdit>(QStringLiteral("Text8")); }
    QLineEdit* Text1(int slot) const { return Find<QLineEdit>(Slot("Text1", slot)); }
    QRadioButton* Option1(int slot) const { return Find<QRadioButton>(Slot("Option1", slot)); }
    QLabel* Label2(int slot) const { return Find<QLabel>(Slot("Label2", slot)); }
    QString Label(const char* name) const { return Find<QLabel>(QLatin1String(name))->text(); }
    QString Counter() const { return Find<QLineEdit>(QStringLiteral("Text2"))->text(); }
    QScrollBar* HScroll1() const { return Find<QScrollBar>(QStringLiteral("HScroll1")); }
    QString Frame1Caption() const { return Find<QGroupBox>(QStringLiteral("Frame1"))->title(); }
    SlotChart* Chart() const { return Find<SlotChart>(QStringLiteral("MSChart1")); }
    QAction* Action(const char* name) const { return Find<QAction>(QLatin1String(name)); }

    // Pastes `text` at the end of the paste box through the clipboard, as the user does.
    void Paste(const QString& text) const
    {
        QPlainTextEdit* box = Text8();
        box->moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->setText(text);
        box->paste();
    }
    // Pastes `text` as further lines of the box.
    void PasteLines(const QString& text) const
    {
        Paste(Text8()->toPlainText().isEmpty() ? text : QStringLiteral("\r\n") + text);
    }

    std::array<QString, kSlotCount> ValueTexts() const
    {
        std::array<QString, kSlotCount> texts;
        for (int slot = 0; slot < kSlotCount; ++slot)
            texts[std::size_t(slot)] = Text1(slot)->text();
        return texts;
    }
    QStringList Captions() const
    {
        QStringList captions;
        for (int slot = 0; slot < kSlotCount; ++slot)
            captions << Option1(slot)->text();
        return captions;
    }

    // The slots whose value box is light yellow, and those whose option button is on.
    std::vector<int> YellowSlots() const
    {
        std::vector<int> found;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (Text1(slot)->palette().color(QPalette::Base) == QColor(kLightYellow))
                found.push_back(slot);
        }
        return found;
    }
    std::vector<int> CheckedSlots() const
    {
        std::vector<int> found;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (Option1(slot)->isChecked())
                found.push_back(slot);
        }
        return found;
    }

    std::unique_ptr<Form1> window;
};

}  // namespace orvens::testing
