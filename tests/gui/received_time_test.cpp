// The full reception time of the record on screen: in the tooltips of the counter, the title
// and the raw data, as orvens-decode writes it in its received column.

#include "decoding/line_scanner.h"
#include "window_fixture.h"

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
        QStringLiteral("23:00:00") + a,  // before any date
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

}  // namespace
}  // namespace orvens::testing
