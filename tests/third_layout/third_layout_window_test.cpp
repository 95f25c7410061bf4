// The window with a third layout that only this test build knows: its frame fills the panel
// under its own captions, units and display rules, with its longer title and data whole.

#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

using ThirdLayoutWindow = WindowTest;

TEST_F(ThirdLayoutWindow, PanelShowsTheThirdLayoutsRecord)
{
    PasteLines(QStringLiteral("10:15:30 qz7kc xy abcd 123 1a2b3c4d5e6f7a8b9c0d1e2f3a ff"));

    EXPECT_EQ(Counter(), "#1 / 1");
    const std::array<QString, kSlotCount> texts = {
        "6.50",   "43.00",  "60.17", "89.00", "OFF",    "ON",     "OFF",
        "ON",     "OK",     "OK",    "OK",    "FAULT",  "111.00", "122.00",
        "139.00", "156.00", "13.00", "30.00", "752.00", "3",      "10"};
    EXPECT_EQ(ValueTexts(), texts);
    EXPECT_EQ(Label("Label3"), "QZ7KCXY ( ORVEN 123)");
    EXPECT_EQ(Label("Label4"), "1A2B3C4D5E6F7A8B9C0D1E2F3A");
    EXPECT_EQ(Option1(0)->text(), "Bus Volt");
    EXPECT_EQ(Option1(20)->text(), "Resets");
    EXPECT_EQ(Label2(0)->text(), "V");
    EXPECT_EQ(Label2(12)->text(), "rpm");
    EXPECT_EQ(Frame1Caption(), "Bus Volt [V]");

    // A layout A frame after it: each record keeps its own layout on the panel.
    PasteLines(LineA());
    EXPECT_EQ(Counter(), "#1 / 2");
    EXPECT_EQ(Option1(0)->text(), "Bus Volt");
    HScroll1()->setValue(2);
    EXPECT_EQ(Counter(), "#2 / 2");
    EXPECT_EQ(Option1(0)->text(), "Battery Volt");
    EXPECT_EQ(Label2(12)->text(), "");
    EXPECT_EQ(Label("Label3"), "QZ4RAX ( ORVEN 7)");
}

}  // namespace
}  // namespace orvens::testing
