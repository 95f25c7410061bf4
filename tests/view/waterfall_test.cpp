// The waterfall strip on its own: the band drawn across its width, a strong tone brighter than
// the noise, and what a click asks for.

#include <optional>
#include <vector>

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "view/waterfall.h"

namespace orvens::testing {
namespace {

TEST(WaterfallStrip, ShowsTheBandAndAsksForTheClickedTone)
{
    Waterfall strip;
    strip.resize(600, strip.sizeHint().height());
    for (const double hz : {300.0, 1000.0, 2800.0})
        EXPECT_NEAR(strip.HzAt(strip.XOf(hz)), hz, 6);

    // A strong tone at 1000 Hz over even noise, in 5 Hz bins.
    std::vector<float> db(501, -90.0f);
    db[140] = -40;                 // 300 + 140 * 5
    for (int i = 0; i < 300; ++i)  // half a minute: the whole strip
        strip.AddRow(300, 2800, db, 0.1);
    const QImage image = strip.grab().toImage();
    const int y = strip.height() / 2 - 10;  // within the rows added
    const auto brightness = [&](int x) { return qGray(image.pixel(x, y)); };
    const int tone = strip.XOf(1000);
    EXPECT_GT(brightness(tone), brightness(strip.XOf(1500)) + 100);

    std::vector<std::optional<double>> asked;
    QObject::connect(&strip, &Waterfall::PinAsked,
                     [&asked](std::optional<double> hz) { asked.push_back(hz); });
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(tone, y));
    strip.SetPinned(asked.back());
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(strip.XOf(2000), y));
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_TRUE(asked[0]);
    EXPECT_NEAR(*asked[0], 1000, 6);
    EXPECT_FALSE(asked[1]);
}

}  // namespace
}  // namespace orvens::testing
