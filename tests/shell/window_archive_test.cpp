// The window's archive: File -> Archive... sets it up and keeps the setup; what the window
// opens and follows is stored as it arrives, and the status line says what was stored,
// skipped or failed.

#include <QCheckBox>

#include "tests/shell/archive_fixture.h"

namespace orvens::testing {
namespace {

using WindowArchiving = ArchiveWindowTest;

TEST_F(WindowArchiving, TheSetupLastsAndNeverHoldsAPassword)
{
    EXPECT_EQ(Action("MenuFileArchive")->text(), QStringLiteral("Archive\u2026"));
    EXPECT_EQ(Action("MenuViewArchive")->text(), QStringLiteral("Archive\u2026"));
    EXPECT_FALSE(Archive().Setup().On);  // off until asked for

    struct Case {
        const char* Name;
        ArchiveSetup Setup;
        const char* Said;  // empty: taken
    };
    const Case cases[] = {
        {"a file", {true, QStringLiteral("DL1ABC"), ArchiveFile()}, ""},
        {"a service", {false, QStringLiteral("DL1ABC"), QStringLiteral("service=club")}, ""},
        {"no call sign", {true, QStringLiteral(" "), QString()}, "call sign"},
        {"a password in the URL",
         {true, QStringLiteral("DL1ABC"), QStringLiteral("postgresql://dl1abc:s3cret@db/club")},
         "must not hold a password"},
        {"a password as a keyword",
         {true, QStringLiteral("DL1ABC"), QStringLiteral("service=club password=s3cret")},
         "must not hold a password"},
        {"not an address", {false, QString(), QStringLiteral("postgresql://[::1")}, "not an archive address"},
    };
    ArchiveSetup kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool taken = Archive().SetSetup(c.Setup);
        EXPECT_EQ(taken, *c.Said == 0);
        if (taken) {
            kept = c.Setup;
        } else {
            EXPECT_TRUE(Status().contains(QLatin1String(c.Said))) << Status().toStdString();
        }
        EXPECT_EQ(Archive().Setup(), kept);
    }

    // The next run starts with the last setup taken; the refused ones never reached the file.
    window.reset();
    QFile file(LastingSettings().FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cret"));
    window = std::make_unique<Form1>();
    EXPECT_EQ(window->Archive().Setup(), kept);
}

TEST_F(WindowArchiving, TheDialogSaysWhyItKeepsASetupBack)
{
    ArchiveSettingsDialog dialog({false, QStringLiteral("DL1ABC"), QString()}, window.get());
    dialog.show();
    auto* on = dialog.findChild<QCheckBox*>(QStringLiteral("ArchiveOn"));
    auto* place = dialog.findChild<QLineEdit*>(QStringLiteral("ArchivePlace"));
    auto* problem = dialog.findChild<QLabel*>(QStringLiteral("ArchiveProblem"));
    ASSERT_TRUE(on && place && problem);
    on->setChecked(true);
    place->setText(QStringLiteral(" postgresql://dl1abc:s3cret@db/club "));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().contains(QLatin1String("password")));
    EXPECT_GE(dialog.height(), dialog.minimumSizeHint().height());

    place->setText(QStringLiteral(" postgresql://dl1abc@db/club "));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Setup(), (ArchiveSetup{true, QStringLiteral("DL1ABC"),
                                            QStringLiteral("postgresql://dl1abc@db/club")}));
}

TEST_F(WindowArchiving, AnOpenedLogIsStoredOnceWithEveryStation)
{
    QStringList lines = ArchivePass(600, 3);
    lines << ArchiveLineB(QStringLiteral("10:30:00")) << QStringLiteral("qrm, nothing copied");
    const QString log = WriteLog(QStringLiteral("pass 'one'.log"), lines);

    // Off: nothing is stored, and no file is made.
    ASSERT_TRUE(window->OpenLog(log));
    Archive().Settle();
    EXPECT_FALSE(QFile::exists(ArchiveFile()));

    TurnOn();
    ASSERT_TRUE(window->OpenLog(log));
    const auto frames = Stored();
    // The stamp without a date took the date before it; the line without a frame is no record.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].First.ReceivedText, "2026-12-13T10:00:00Z");
    EXPECT_EQ(frames[0].First.Source, log.toStdString());
    EXPECT_EQ(frames[0].Stations, std::vector<std::string>{"DL1ABC"});
    EXPECT_EQ(Status(), QStringLiteral("Archived 4 records of %1 in %2").arg(log, ArchiveFile()));

    // The same log again, heard by another station: no frame twice, both stations kept.
    TurnOn(QStringLiteral("G4XYZ"));
    ASSERT_TRUE(window->OpenLog(log));
    const auto again = Stored();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3].Stations, (std::vector<std::string>{"DL1ABC", "G4XYZ"}));
}

TEST_F(WindowArchiving, RecordsWithoutADateAreSkippedAndSaidSo)
{
    TurnOn();
    const QString log = WriteLog(QStringLiteral("times.log"),
                                 {ArchiveLineB(QStringLiteral("10:00:00")),
                                  ArchiveLineB(QStringLiteral("10:01:00"))});
    ASSERT_TRUE(window->OpenLog(log));
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(Status(), QStringLiteral("Archived 0 records of %1 in %2; 2 records without a "
                                       "date were not archived")
                            .arg(log, ArchiveFile()));
}

TEST_F(WindowArchiving, FollowedLinesAreStoredAsTheyArrive)
{
    TurnOn();
    const QString log = WriteLog(QStringLiteral("live.log"), ArchivePass(600, 2));
    ASSERT_TRUE(window->FollowLog(log));
    EXPECT_EQ(Stored().size(), 2u);
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // A time alone takes the date of the lines before it, as it would in one run.
        file.write((ArchiveLineB(QStringLiteral("10:05:00")) + u'\n').toUtf8());
    }
    QTRY_COMPARE_WITH_TIMEOUT(window->Records().RecordCount(), 3, 5000);
    const auto frames = Stored();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].First.ReceivedText, "2026-12-13T10:05:00");
    window->StopFollowing();
}

TEST_F(WindowArchiving, AnArchiveThatCannotBeOpenedIsSaidAndTheLogStillOpens)
{
    // A folder where a file stands: the archive cannot be made there.
    const QString blocked = WriteLog(QStringLiteral("plain"), {QStringLiteral("x")});
    ASSERT_TRUE(Archive().SetSetup(
        {true, QStringLiteral("DL1ABC"), blocked + QStringLiteral("/archive.sqlite")}));
    const QString log = WriteLog(QStringLiteral("pass.log"), ArchivePass(600, 2));
    ASSERT_TRUE(window->OpenLog(log));
    Archive().Settle();
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Archive: "))) << Status().toStdString();
    EXPECT_TRUE(Status().endsWith(QStringLiteral("nothing is stored"))) << Status().toStdString();
    EXPECT_EQ(window->Records().RecordCount(), 2);
}

}  // namespace
}  // namespace orvens::testing
