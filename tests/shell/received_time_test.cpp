// The full reception time of the record on screen: in the tooltips of the counter, the title
// and the raw data, as orvens-decode writes it in its received column.

#include "decoding/line_scanner.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

class ReceivedTime : public WindowTest {
protected:
    // The received time of every record of the box's text, through one clock.
    std::vector<QString> Reference() const
    {
        std::vector<QString> received;
        ReceptionClock clock;
        ScanUtf16(PasteBoxText(*Text8()->document()).toStdU16String(), [&](const FrameHit& hit) {
            const std::string_view text = clock.Take(hit.Stamp).Text.View();
            received.push_back(QString::fromUtf8(text.data(), qsizetype(text.size())));
        });
        return received;
    }
    // Every record's tooltips against the reference.
    void ExpectTips() const
    {
        const std::vector<QString> expected = Reference();
        ASSERT_EQ(window->Records().RecordCount(), int(expected.size()));
        for (int n = 1; n <= int(expected.size()); ++n) {
            SCOPED_TRACE(n);
            HScroll1()->setValue(n);
            for (const char* name : {"Label3", "Label4", "Text2"}) {
                EXPECT_EQ(Find<QWidget>(QString::fromLatin1(name))->toolTip(),
                          expected[std::size_t(n - 1)])
                    << name;
            }
        }
    }
};

TEST_F(ReceivedTime, TooltipsCarryTheDateOfTheRecordsBefore)
{
    const QString a = QStringLiteral(" qz4ra x abcde 7 1a2b3c4d5e6f7a8b");
    const QString b = QStringLiteral(" qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d");
    QStringList lines = {
        QStringLiteral("23:00:00") + a,                        // before any date
        QStringLiteral("cq cq de dk3xy 2026-11-11 10:00:00"),  // no frame: no date
        QStringLiteral("2026-12-13 23:59:30") + b,
        QStringLiteral("no stamp") + a,
        QStringLiteral("00:00:30.250Z") + a,
        QStringLiteral("[14.12.2026 08:00 UTC]") + b,
        QStringLiteral("07:59:59") + a,
    };
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("%1:%2:00")
                         .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                         .arg(i % 60, 2, 10, QLatin1Char('0')) +
                     a;
    Paste(lines.join(QStringLiteral("\r\n")));
    ExpectTips();
    const auto tip = [this] { return Find<QLabel>(QStringLiteral("Label3"))->toolTip(); };
    HScroll1()->setValue(4);
    EXPECT_EQ(tip(), "2026-12-14T00:00:30.250Z");
    HScroll1()->setValue(int(lines.size()) - 1);
    EXPECT_EQ(tip(), "2026-12-16T01:59:00");
    HScroll1()->setValue(3);
    EXPECT_EQ(tip(), "");

    // A date changed above changes the dates of the time-only records below it.
    QTextCursor cursor(Text8()->document()->findBlockByNumber(2));
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 10);
    cursor.insertText(QStringLiteral("2027-01-31"));
    HScroll1()->setValue(4);
    EXPECT_EQ(Find<QLabel>(QStringLiteral("Label4"))->toolTip(), "2027-02-01T00:00:30.250Z");
    ExpectTips();
}

// A chart point's callout says which record it is, when it was received, and its value as the
// panel shows that record's slot, with the unit.
TEST_F(ReceivedTime, ChartPointsShowTheirRecordTimeAndValueAsThePanelDoes)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // a decimal comma
    const QString a = QStringLiteral(" qz4ra x abcde 7 1a2b3c4d5e6f7a8b");
    const QString b = QStringLiteral(" qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d");
    const auto panelText = [this](int n, int slot) {
        HScroll1()->setValue(n);
        const auto* label =
            window->findChild<QLabel*>(Slot("Label2", slot));  // not every slot has one
        const QString unit = label ? label->text() : QString();
        return Text1(slot)->text() + (unit.isEmpty() ? QString() : " " + unit);
    };
    const auto pointText = [this](int row) {
        Chart()->ShowValueOf(row);
        return Chart()->ValueText();
    };

    struct Case {
        const char* what;
        QString frame;
        int records;
    };
    for (const Case& c : {Case{"one point per record, layout A", a, 3},
                          Case{"one point per record, layout B", b, 3},
                          Case{"a summary of many records", a, 400}}) {
        SCOPED_TRACE(c.what);
        QStringList lines{QStringLiteral("2026-12-13 23:59:30") + c.frame};
        for (int i = 1; i < c.records; ++i)
            lines << QStringLiteral("00:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')) + c.frame;
        Text8()->clear();
        Paste(lines.join(QStringLiteral("\n")));
        HScroll1()->setValue(1);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            SCOPED_TRACE(slot);
            if (!Option1(slot)->isEnabled() || Option1(slot)->text().isEmpty())
                continue;
            Option1(slot)->click();
            const int row = c.records > 100 ? 200 : 2;
            const QString shown = pointText(row);
            // "#N  TIME   VALUE [UNIT]": check it against record N's own panel.
            const QStringList parts = shown.split(QStringLiteral("   "));
            ASSERT_EQ(parts.size(), 2) << shown.toStdString();
            const QStringList head = parts[0].split(QStringLiteral("  "));
            ASSERT_EQ(head.size(), 2) << shown.toStdString();
            ASSERT_TRUE(head[0].startsWith('#'));
            const int n = head[0].mid(1).toInt();
            ASSERT_GE(n, 1);
            EXPECT_EQ(head[1], window->Records().Received(n).c_str());
            EXPECT_EQ(parts[1], panelText(n, slot));
            EXPECT_FALSE(parts[1].contains("0.") || parts[1].contains("e-")) << "not as shown";
        }
    }
    EXPECT_TRUE(pointText(2).startsWith("#2  2026-12-14T00:01:00   "));
    QLocale::setDefault(saved);
}

}  // namespace
}  // namespace orvens::testing
