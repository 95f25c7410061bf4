// The decoder upper-cases from a table made at build time, so that it runs without Qt: the
// table must say what Qt says, for every code point.

#include <QChar>
#include <gtest/gtest.h>

#include "decoding/line_scanner.h"

namespace orvens {
namespace {

TEST(UpperCaseOf, AgreesWithQtForEveryCodePoint)
{
    int differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const char32_t expected = QChar::toUpper(c);
        if (UpperCaseOf(c) != expected && ++differences <= 10)
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << ": "
                          << static_cast<unsigned>(UpperCaseOf(c)) << ", Qt "
                          << static_cast<unsigned>(expected);
    }
    EXPECT_EQ(differences, 0);
    // Past Unicode nothing changes; one character always stays one.
    for (const char32_t c : {char32_t{0x110000}, char32_t{0xFFFFFFFF}})
        EXPECT_EQ(UpperCaseOf(c), c);
    EXPECT_EQ(UpperCaseOf(U'\u00DF'), U'\u00DF');
}

}  // namespace
}  // namespace orvens
