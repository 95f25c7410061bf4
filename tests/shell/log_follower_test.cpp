// The window's log follower on its own: lines as a CW decoder writes them (in bursts, byte by
// byte, with each kind of line end), a truncated, replaced or late file, and the watch.

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/shell/follow_witness.h"
#include "shell/log_follower.h"

namespace orvens::testing {
namespace {

class LogFollowerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    void Append(const QByteArray& bytes, const QString& name = QStringLiteral("log.txt"))
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void Rewrite(const QByteArray& bytes)
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QString Path() const { return folder.filePath(QStringLiteral("log.txt")); }

    // What Poll hands on: lines, and "|" for each start over.
    QString PollAll(LogFollower& follower)
    {
        QString seen;
        auto a = QObject::connect(&follower, &LogFollower::LinesAppended,
                                  [&seen](const QString& lines) { seen += lines; });
        auto b = QObject::connect(&follower, &LogFollower::StartedOver,
                                  [&seen] { seen += QLatin1Char('|'); });
        follower.Poll();
        QObject::disconnect(a);
        QObject::disconnect(b);
        return seen;
    }

    QTemporaryDir folder;
};

TEST_F(LogFollowerTest, CompletedLinesOnlyWhateverTheirEndsAndPieces)
{
    struct Case {
        const char* name;
        QList<QByteArray> pieces;  // written one after another, a poll after each
        QStringList seen;          // what each poll hands on
    };
    const QList<Case> cases = {
        {"burst", {"a\nb\nc\n"}, {"a\nb\nc\n"}},
        {"unfinished line waits", {"a\nb", "c", "\n"}, {"a\n", "", "bc\n"}},
        {"byte by byte LF", {"x", "y", "\n"}, {"", "", "xy\n"}},
        {"CR LF split", {"x\r", "\ny\r\n"}, {"x\n", "y\n"}},
        {"lone CR", {"x\ry\r", "z\r"}, {"x\ny\n", "z\n"}},
        {"empty lines stay", {"\n\r\n\n"}, {"\n\n\n"}},
        {"UTF-8 split inside a character", {"\xc3", "\xa9\n"}, {"", "\u00e9\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rewrite({});
        LogFollower follower(Path());
        EXPECT_EQ(follower.ReadNow(), QString());
        EXPECT_TRUE(follower.Found());
        QStringList seen;
        for (const QByteArray& piece : c.pieces) {
            Append(piece);
            seen << PollAll(follower);
        }
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(LogFollowerTest, ReadNowTakesTheFileUpToItsLastLineEnd)
{
    Append("10:15:30 one\r\ntwo\nhalf");
    LogFollower follower(Path());
    EXPECT_EQ(follower.ReadNow(), "10:15:30 one\ntwo\n");
    Append(" done\n");
    EXPECT_EQ(PollAll(follower), "half done\n");
    EXPECT_EQ(PollAll(follower), QString());
}

TEST_F(LogFollowerTest, Utf16WithAMarkInOddPieces)
{
    const QString text = QStringLiteral("\u00e9t\u00e9\nzwei\n");
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    Append(bytes.left(3));
    LogFollower follower(Path());
    EXPECT_EQ(follower.ReadNow(), QString());
    Append(bytes.mid(3, 4));
    EXPECT_EQ(PollAll(follower), QString());
    Append(bytes.mid(7));
    EXPECT_EQ(PollAll(follower), text);
}

// Characters that look like byte-order marks in UTF-16 are text when a new piece starts with them.
TEST_F(LogFollowerTest, MarkLikeCharactersAtAPiecesStartStayText)
{
    Append("a\n");
    LogFollower follower(Path());
    EXPECT_EQ(follower.ReadNow(), QStringLiteral("a\n"));
    for (const QChar mark : {QChar(0xFFFE), QChar(0xFEFF)}) {
        const QString line = mark + QStringLiteral("10:15:30 \u00e9\n");
        Append(line.toUtf8());
        EXPECT_EQ(PollAll(follower), line);
    }
}

TEST_F(LogFollowerTest, TruncationAndRotationStartOverWithoutTheHalfLine)
{
    Append("one\ntwo\n");
    LogFollower follower(Path());
    ASSERT_EQ(follower.ReadNow(), "one\ntwo\n");

    // Truncated and written again, shorter: the old half line is dropped.
    Append("hal");
    EXPECT_EQ(PollAll(follower), QString());
    Rewrite("new\n");
    EXPECT_EQ(PollAll(follower), "|new\n");

    // Rotated: what came to the old file first, then the new file from its start.
    Append("last\n");
    ASSERT_TRUE(QFile::rename(Path(), folder.filePath(QStringLiteral("log.txt.1"))));
    Append("more\n", QStringLiteral("log.txt.1"));
    Append("fresh\n");
    EXPECT_EQ(PollAll(follower), "last\nmore\n|fresh\n");
}

TEST_F(LogFollowerTest, AFileCreatedLateIsWaitedFor)
{
    LogFollower follower(Path());
    QSignalSpy problems(&follower, &LogFollower::Problem);
    EXPECT_EQ(follower.ReadNow(), QString());
    EXPECT_FALSE(follower.Found());
    EXPECT_EQ(problems.count(), 1);
    EXPECT_EQ(PollAll(follower), QString());
    EXPECT_EQ(problems.count(), 1) << "each reason once";

    Append("first\n");
    // Its text is the start, not a start over.
    EXPECT_EQ(PollAll(follower), "first\n");
    EXPECT_TRUE(follower.Found());
}

TEST_F(LogFollowerTest, TheWatchHandsOnLinesByItselfUntilDestroyed)
{
    Append("a\n");
    auto follower = std::make_unique<LogFollower>(Path());
    follower->ReadNow();
    QStringList seen;
    QObject::connect(follower.get(), &LogFollower::LinesAppended,
                     [&seen](const QString& lines) { seen << lines; });
    follower->Start();
    Append("b\n");
    // A generous limit: it only keeps a lost line from hanging the suite.
    EXPECT_TRUE(QTest::qWaitFor([&seen] { return !seen.isEmpty(); }, 10000));
    EXPECT_EQ(seen, QStringList{"b\n"});
    follower.reset();
    FollowWitness witness(Path());
    EXPECT_TRUE(witness.AppendTwiceAndWait("c\n", "d\n"));
    EXPECT_EQ(seen, QStringList{"b\n"});
}

}  // namespace
}  // namespace orvens::testing
