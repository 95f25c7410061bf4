// The screenshot: bitmap, status line, converter start and its outcome, with a fake converter
// placed first on PATH.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "export/converter_process.h"
#include "export/png_conversion.h"
#include "export/screenshot.h"
#include "files/safe_file.h"
#include "files/shown_name.h"

namespace orvens {
namespace {

// A message box the screenshot asked for, recorded instead of shown so no dialog blocks the test.
struct Message {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// A converter that records its arguments, one per line, and then writes the PNG or fails. Its
// "PNG" is the PNG signature followed by the bitmap, which BitmapInPng reads back.
void WriteFakeConverter(const QString& folder, bool succeed)
{
    // The script has no extension and is placed in tools_, which the fixture puts first on PATH.
    QFile script(folder + "/nconvert");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script first truncates arguments.txt next to itself. Then printf writes each argument on
    // its own line, so an argument with blanks or quotes stays one line.
    script.write(
        "#!/bin/sh\n"
        "log=\"$(dirname \"$0\")/arguments.txt\"\n"
        ": > \"$log\"\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n");
    // After the loop $last holds the final argument, the bitmap. On success the "PNG" is the
    // 8-byte signature plus the bitmap's bytes, written under the bitmap's name with .bmp replaced
    // by .png. On failure the script exits with status 3.
    if (succeed)
        script.write(
            "for last in \"$@\"; do :; done\n"
            "{ printf '\\211PNG\\r\\n\\032\\n'; cat \"$last\"; } >\"${last%.bmp}.png\"\n");
    else
        script.write("exit 3\n");
    script.close();
    // The owner may execute the script; without that it could not be started as a program.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The picture a fake converter's "PNG" holds.
QImage BitmapInPng(const QString& path)
{
    QFile file(path);
    // Checks the signature the script printed in octal: \211 is 0x89 and \032 is 0x1a. Any other
    // start, or a missing file, gives a null image.
    if (!file.open(QIODevice::ReadOnly) || file.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return QImage();
    // Everything after the signature is the copied bitmap.
    return QImage::fromData(file.readAll(), "BMP");
}

class ScreenshotTest : public ::testing::Test {
protected:
    ScreenshotTest()
    {
        auto* layout = new QVBoxLayout(&window_);
        button_ = new QPushButton("S");
        // A colour nothing else on the window has, to find the button in the picture.
        button_->setStyleSheet("background: rgb(255, 0, 255); border: none;");
        button_->setMinimumSize(60, 30);
        text7_ = new QLineEdit;
        label3_ = new QLabel("QZ4RAX ( ORVEN 7)");
        layout->addWidget(button_);
        layout->addWidget(text7_);
        layout->addWidget(label3_);
        window_.resize(200, 120);
        window_.show();

        // Status feeds text7_ and Converted feeds label3_, so each test reads the outcome from
        // those widgets.
        screenshot_ = std::make_unique<Screenshot>(ScreenshotControls{&window_, button_});
        QObject::connect(screenshot_.get(), &Screenshot::Status, text7_, &QLineEdit::setText);
        QObject::connect(screenshot_.get(), &Screenshot::Converted, label3_, &QLabel::setText);
        screenshot_->SetMessageBox(
            [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
                messages_.push_back({icon, title, text});
            });
        // A fixed day, so every file name carries 05032024.
        screenshot_->SetToday([] { return QDate(2024, 3, 5); });

        savedPath_ = qgetenv("PATH");
        // tools_ comes first. /usr/bin and /bin follow so the script still finds sh, dirname,
        // printf and cat. The destructor restores the saved PATH.
        qputenv("PATH", (tools_.path() + ":/usr/bin:/bin").toLocal8Bit());
    }
    ~ScreenshotTest() override { qputenv("PATH", savedPath_); }

    // Takes a screenshot into `folder` and waits for the converter, if one starts.
    void Take(const QString& imagePath)
    {
        screenshot_->SetImagePath(imagePath);
        QSignalSpy ended(screenshot_.get(), &Screenshot::ConversionEnded);
        screenshot_->TakeScreenshot();
        // TakeScreenshot may already be done when it returns: refused with a message, or with
        // ConversionEnded already emitted. Only otherwise does Take wait, for at most 10 s.
        if (messages_.empty() && ended.isEmpty()) {
            ASSERT_TRUE(ended.wait(10000));
        }
        // Empty when no conversion ended, which tests compare with std::nullopt. Otherwise it
        // holds the signal's first argument.
        conversionSucceeded_ =
            ended.isEmpty() ? std::nullopt : std::optional<bool>(ended[0][0].toBool());
    }

    QStringList RecordedArguments() const
    {
        QFile log(tools_.path() + "/arguments.txt");
        // With no log the converter never ran. The empty list then proves that nothing was
        // started.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLocal8Bit(log.readAll()).split('\n');
        // Every argument ends with a newline, so split leaves one empty string at the end. For 11
        // arguments it gives 12 pieces, of which 11 are kept.
        lines.removeLast();
        return lines;
    }

    QWidget window_;
    // These point into window_, whose layout owns the widgets.
    QPushButton* button_;
    QLineEdit* text7_;
    QLabel* label3_;
    std::unique_ptr<Screenshot> screenshot_;
    std::vector<Message> messages_;
    std::optional<bool> conversionSucceeded_;
    // tools_ holds the fake converter and its log. images_ receives the pictures.
    QTemporaryDir tools_;
    QTemporaryDir images_;
    QByteArray savedPath_;
};

TEST(ScreenshotPaths, NamesFollowTheDate)
{
    // The prefix is used as given, and no separator is added. "/tools/SHOTS" gives
    // "/tools/SHOTSorvens_31122024.bmp".
    EXPECT_EQ(BitmapPath("/tools/", QDate(2024, 3, 5)), "/tools/orvens_05032024.bmp");
    EXPECT_EQ(BitmapPath("/tools/SHOTS", QDate(2024, 12, 31)), "/tools/SHOTSorvens_31122024.bmp");
    // Only the extension changes: a folder named after the format stays.
    EXPECT_EQ(AnnouncedPngPath("/bmptools/x.bmp/orvens_05032024.bmp"),
              "/bmptools/x.bmp/orvens_05032024.png");
    // The kept name gets _HHMMSS before .png: 07:08:09 gives _070809, and 23:00 gives _230000.
    EXPECT_EQ(
        KeptPngPath("/tools/orvens_05032024.png", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
        "/tools/orvens_05032024_070809.png");
    EXPECT_EQ(
        KeptPngPath("/tools/st1_orvens_05032024.png", QDateTime(QDate(2024, 3, 5), QTime(23, 0))),
        "/tools/st1_orvens_05032024_230000.png");
}

// An image path naming an existing folder is that folder, with or without its separator;
// anything else is a prefix of the file names, as always.
TEST(ScreenshotPaths, AnExistingFolderIsTheFolderElseAPrefix)
{
    QTemporaryDir root;
    const QString pics = root.path() + "/pics";
    ASSERT_TRUE(QDir().mkpath(pics));
    struct Case {
        QString imagePath;
        QString prefix;
    };
    // An existing folder gains one separator whether or not it was written with one. A missing
    // path, a name prefix or the empty string stays as typed.
    const Case cases[] = {
        {pics, pics + "/"},
        {pics + "/", pics + "/"},
        {root.path() + "/pics/station1_", root.path() + "/pics/station1_"},
        {root.path() + "/missing", root.path() + "/missing"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageFilePrefix(c.imagePath), c.prefix) << c.imagePath.toStdString();
}

TEST(ScreenshotPaths, TheConverterNeverReadsThePathAsAnOption)
{
    struct Case {
        QString bitmap;
        QString argument;
    };
    // A path that starts with '-' gets "./" in front, so the converter cannot read it as an
    // option. Other paths, absolute or relative, pass unchanged.
    const Case cases[] = {
        {"/shots/orvens_05032024.bmp", "/shots/orvens_05032024.bmp"},
        {"shots/orvens_05032024.bmp", "shots/orvens_05032024.bmp"},
        {"orvens_05032024.bmp", "orvens_05032024.bmp"},
        {"-h x/orvens_05032024.bmp", "./-h x/orvens_05032024.bmp"},
        {"--out=/etc/orvens_05032024.bmp", "./--out=/etc/orvens_05032024.bmp"},
        {"-orvens_05032024.bmp", "./-orvens_05032024.bmp"},
    };
    for (const Case& c : cases) {
        const QStringList arguments = ConverterArguments(c.bitmap);
        // The first ten arguments never change, and the bitmap is always the eleventh.
        EXPECT_EQ(arguments.mid(0, 10), QStringList({"-out", "png", "-transpcolor", "240", "240",
                                                     "240", "-colors", "256", "-quiet", "-D"}));
        EXPECT_EQ(arguments.mid(10), QStringList{c.argument}) << c.bitmap.toStdString();
    }
}

TEST_F(ScreenshotTest, SavesTheBitmapAndAnnouncesThePngOnceConverted)
{
    WriteFakeConverter(tools_.path(), /*succeed=*/true);
    const QString folder = images_.path() + "/";
    const QString bitmap = folder + "orvens_05032024.bmp";
    Take(folder);

    EXPECT_TRUE(messages_.empty());
    // This converter leaves the bitmap: both files are on disk.
    EXPECT_EQ(text7_->text(), bitmap + " and orvens_05032024.png saved");
    EXPECT_EQ(RecordedArguments(), QStringList({"-out", "png", "-transpcolor", "240", "240", "240",
                                                "-colors", "256", "-quiet", "-D", bitmap}));
    EXPECT_EQ(conversionSucceeded_, true);
    EXPECT_EQ(label3_->text(), folder + "orvens_05032024.png converted and saved");
    EXPECT_TRUE(button_->isVisible());

    QImage picture(bitmap, "BMP");
    ASSERT_FALSE(picture.isNull());
    // The grab is in device pixels: 200x120 at a ratio of 2 gives 400x240.
    EXPECT_EQ(picture.size(), window_.size() * window_.devicePixelRatio());
    // The button was hidden while the picture was taken.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_NE(picture.pixelColor(x, y), QColor(255, 0, 255)) << x << "," << y;
}

TEST_F(ScreenshotTest, APathWithBlanksAndShellCharactersIsOneArgument)
{
    WriteFakeConverter(tools_.path(), /*succeed=*/true);
    // The folder holds blanks, a semicolon, $( ), quotes and &. Any shell reading the path would
    // split it or run touch.
    const QString folder = images_.path() + "/my shots; $(touch pwned) 'q' \"d\" &/";
    ASSERT_TRUE(QDir().mkpath(folder));
    Take(folder);

    // Index 10 is the eleventh argument, the bitmap, which must arrive unchanged as a single
    // argument.
    EXPECT_EQ(RecordedArguments().value(10), folder + "orvens_05032024.bmp");
    EXPECT_EQ(label3_->text(), folder + "orvens_05032024.png converted and saved");
    // No pwned file may appear in the current folder or in images_.
    EXPECT_FALSE(QFileInfo::exists("pwned"));
    EXPECT_FALSE(QFileInfo::exists(images_.path() + "/pwned"));
}

TEST_F(ScreenshotTest, AFailedConversionIsReportedAndNothingClaimsIt)
{
    WriteFakeConverter(tools_.path(), /*succeed=*/false);
    const QString folder = images_.path() + "/";
    Take(folder);

    EXPECT_EQ(conversionSucceeded_, false);
    // The label reports the failure and names the PNG that was not made.
    EXPECT_TRUE(label3_->text().contains("failed")) << label3_->text().toStdString();
    EXPECT_TRUE(label3_->text().contains(folder + "orvens_05032024.png"));
    EXPECT_FALSE(label3_->text().contains("converted and saved"));
    // A failed conversion still leaves the bitmap on disk.
    EXPECT_TRUE(QFileInfo::exists(folder + "orvens_05032024.bmp"));
    EXPECT_TRUE(button_->isVisible());
}

TEST_F(ScreenshotTest, WithoutAConverterTheBitmapStaysAndTheButtonComesBack)
{
    qputenv("PATH", tools_.path().toLocal8Bit());  // an empty folder: no converter anywhere
    const QString folder = images_.path() + "/";
    Take(folder);

    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages_[0].title, "Error");
    EXPECT_EQ(messages_[0].text, "nconvert.exe not found");
    EXPECT_TRUE(QFileInfo::exists(folder + "orvens_05032024.bmp"));
    // And how to have the PNG without nconvert.
    EXPECT_EQ(text7_->text(), folder +
                                  "orvens_05032024.bmp saved; for a PNG without "
                                  "nconvert, put CONVERTER = BUILTIN in conf.ini");
    // No conversion ended, so the label still shows the text it was built with.
    EXPECT_EQ(label3_->text(), "QZ4RAX ( ORVEN 7)");
    EXPECT_TRUE(button_->isVisible());

    // And another screenshot can be taken at once.
    WriteFakeConverter(tools_.path(), /*succeed=*/true);
    qputenv("PATH", (tools_.path() + ":/usr/bin:/bin").toLocal8Bit());
    messages_.clear();
    Take(folder);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(conversionSucceeded_, true);
}

TEST_F(ScreenshotTest, ABitmapThatCannotBeWrittenSaysWhereAndWhy)
{
    WriteFakeConverter(tools_.path(), /*succeed=*/true);
    text7_->setText("earlier status");
    // The folder does not exist and is not made here, so the bitmap cannot be written.
    const QString folder = images_.path() + "/no such folder/";
    Take(folder);

    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, "Error");
    EXPECT_TRUE(messages_[0].text.contains(folder + "orvens_05032024.bmp"));
    // The message carries the system's reason along with the path.
    EXPECT_TRUE(messages_[0].text.contains("No such file or directory"))
        << messages_[0].text.toStdString();
    // A refused screenshot leaves the status line as it was.
    EXPECT_EQ(text7_->text(), "earlier status");
    EXPECT_TRUE(RecordedArguments().isEmpty());  // the converter never started
    EXPECT_EQ(conversionSucceeded_, std::nullopt);
    EXPECT_TRUE(button_->isVisible());
}

TEST_F(ScreenshotTest, AFolderThatLooksLikeAnOptionIsStillTheFolder)
{
    WriteFakeConverter(tools_.path(), /*succeed=*/true);
    ASSERT_TRUE(QDir(images_.path()).mkpath("-h x"));
    const QString savedCurrent = QDir::currentPath();
    // The current folder becomes images_ so that the relative "-h x/" resolves. It is restored
    // right after Take, before any check can return early.
    ASSERT_TRUE(QDir::setCurrent(images_.path()));
    Take("-h x/");
    QDir::setCurrent(savedCurrent);

    EXPECT_TRUE(messages_.empty());
    // The status shows the path as given; only the converter sees the "./" form.
    EXPECT_EQ(text7_->text(), "-h x/orvens_05032024.bmp and orvens_05032024.png saved");
    EXPECT_EQ(RecordedArguments().value(10), "./-h x/orvens_05032024.bmp");
    EXPECT_EQ(conversionSucceeded_, true);
    EXPECT_TRUE(QFileInfo::exists(images_.path() + "/-h x/orvens_05032024.png"));
}

TEST_F(ScreenshotTest, AFolderWithAControlCharacterIsRefusedAndNothingIsWritten)
{
    WriteFakeConverter(tools_.path(), /*succeed=*/true);
    // A file the truncated name would point at: it must survive.
    const QString victim = images_.path() + "/file.txt";
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ASSERT_TRUE(QDir(images_.path()).mkpath("a\tb"));
    // The controls tried are NUL, tab, ESC, DEL and 0x9B. The tab folder exists. For the others
    // the folder is victim plus the control plus "/", so a name cut at the control would reach
    // file.txt.
    for (const QChar control : {QChar(0), QChar(u'\t'), QChar(0x1B), QChar(0x7F), QChar(0x9B)}) {
        SCOPED_TRACE(int(control.unicode()));
        messages_.clear();
        text7_->setText("earlier status");
        const QString folder =
            control == u'\t' ? images_.path() + "/a\tb/" : victim + control + "/";
        // Each control must be refused before anything is written or started.
        Take(folder);

        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].title, "Error");
        EXPECT_TRUE(messages_[0].text.contains("control character"))
            << messages_[0].text.toStdString();
        EXPECT_EQ(text7_->text(), "earlier status");
        EXPECT_TRUE(RecordedArguments().isEmpty());  // the converter never started
        EXPECT_TRUE(button_->isVisible());
    }
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
    // The refused screenshots wrote nothing into the tab folder either.
    EXPECT_TRUE(QDir(images_.path() + "/a\tb").isEmpty());
}

TEST_F(ScreenshotTest, TheWindowNeitherWaitsForTheConverterNorStopsIt)
{
    // A slow converter: it is still running when the screenshot returns and when the
    // screenshot's owner is gone.
    QFile script(tools_.path() + "/nconvert");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // This script sleeps 1 s before it writes the PNG, so it is still running when TakeScreenshot
    // returns.
    script.write(
        "#!/bin/sh\nsleep 1\nfor last in \"$@\"; do :; done\n"
        "{ printf '\\211PNG\\r\\n\\032\\n'; cat \"$last\"; } >\"${last%.bmp}.png\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString folder = images_.path() + "/";
    const QString png = folder + "orvens_05032024.png";

    // Called directly rather than through Take, which would wait for the conversion to end.
    screenshot_->SetImagePath(folder);
    screenshot_->TakeScreenshot();
    // On return only the bitmap is announced; the label is left alone until the conversion ends.
    EXPECT_EQ(text7_->text(), folder + "orvens_05032024.bmp saved");
    EXPECT_FALSE(QFileInfo::exists(png));
    EXPECT_EQ(label3_->text(), "QZ4RAX ( ORVEN 7)");  // nothing announced yet
    EXPECT_TRUE(button_->isVisible());

    // Deleting the Screenshot must neither kill the converter nor wait for it. The loop polls for
    // the PNG up to 100 times 50 ms, which is 5 s.
    screenshot_.reset();
    for (int i = 0; i < 100 && !QFileInfo::exists(png); ++i)
        QTest::qWait(50);
    EXPECT_TRUE(QFileInfo::exists(png));
}

// The newest picture keeps the day's name; the one it replaces is kept under its own time.
TEST_F(ScreenshotTest, ASecondScreenshotTheSameDayKeepsTheFirstUnderItsTime)
{
    const QString folder = images_.path() + "/pics";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString png = folder + "/orvens_05032024.png";
    // The builtin converter finishes within TakeScreenshot, so ConversionEnded has already arrived
    // when Take checks.
    screenshot_->SetConverter(kBuiltinConverter);
    Take(folder);  // a folder written without its separator
    ASSERT_EQ(conversionSucceeded_, true);
    const QImage first(png, "PNG");
    ASSERT_FALSE(first.isNull());
    // The first picture's time, as the name will carry it.
    {
        QFile file(png);
        // setFileTime needs an open file. Append opens it without truncating the picture.
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)),
                                     QFileDevice::FileModificationTime));
    }

    window_.resize(260, 150);
    // The second picture replaces the first, which is renamed with the _070809 time set above.
    Take(folder);
    ASSERT_EQ(conversionSucceeded_, true);
    const QString kept = folder + "/orvens_05032024_070809.png";
    EXPECT_EQ(screenshot_->LastKeptPath(), kept);
    EXPECT_EQ(QImage(kept, "PNG").size(), first.size());
    EXPECT_EQ(QImage(png, "PNG").size(), window_.size() * window_.devicePixelRatio());
    EXPECT_EQ(text7_->text(), png + " saved; the earlier one kept as orvens_05032024_070809.png");
    // Only the kept PNG and the new one remain, since the builtin converter leaves no bitmap.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);

    // A failed conversion gives the day's name back to the earlier picture.
    screenshot_->SetConverter("");
    WriteFakeConverter(tools_.path(), /*succeed=*/false);
    Take(folder);
    EXPECT_EQ(conversionSucceeded_, false);
    // The window size has not changed, so this is the second picture back under the day's name.
    EXPECT_EQ(QImage(png, "PNG").size(), window_.size() * window_.devicePixelRatio());
    // The folder was given without a separator, so the status joins it with "/".
    EXPECT_EQ(text7_->text(), folder + "/orvens_05032024.bmp saved; its conversion to PNG failed");
    EXPECT_TRUE(screenshot_->LastKeptPath().isEmpty());
}

// Writes an outside converter of the given shell commands; "$last" is the bitmap.
void WriteConverter(const QString& path, const QByteArray& body)
{
    QFile::remove(path);  // the last one is read-only
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The loop leaves $last holding the final argument, the bitmap.
    script.write("#!/bin/sh\nfor last in \"$@\"; do :; done\n" + body);
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

// Only a PNG this conversion wrote counts, and a converter past its time limit is stopped.
TEST_F(ScreenshotTest, SuccessIsANewPngWrittenInTime)
{
    const QString folder = images_.path() + "/";
    const QString png = folder + "orvens_05032024.png";
    struct Case {
        const char* name;
        QByteArray converter;
        bool stalePng;
        bool converted;
        QString failure;
    };
    // Success needs a PNG written by this run. A stale file, whether untouched or merely touched,
    // does not count, and neither does a copy without the signature or a symbolic link. Exit
    // status, signal and the time limit each have their own failure text.
    const Case cases[] = {
        {"writes the PNG",
         "{ printf '\\211PNG\\r\\n\\032\\n'; cat \"$last\"; } >\"${last%.bmp}.png\"\n", false, true,
         ""},
        {"writes it over a stale one",
         "{ printf '\\211PNG\\r\\n\\032\\n'; cat \"$last\"; } >\"${last%.bmp}.png\"\n", true, true,
         ""},
        {"ends well but writes nothing", "exit 0\n", true, false, "the converter wrote no new PNG"},
        {"only touches a stale one", "touch \"${last%.bmp}.png\"\n", true, false,
         "the converter wrote a file that is no PNG"},
        {"writes something else", "cp \"$last\" \"${last%.bmp}.png\"\n", false, false,
         "the converter wrote a file that is no PNG"},
        {"leaves a link", "ln -s \"$last\" \"${last%.bmp}.png\"\n", false, false,
         "the converter wrote no new PNG"},
        {"fails", "exit 3\n", false, false, "the converter ended with status 3"},
        {"is killed", "kill -9 $$\n", false, false, "the converter was ended by signal 9"},
        {"never ends", "sleep 30\n", false, false,
         "the converter did not end within 0.3 s and was stopped"},
    };
    // A limit of 300 ms, shown as 0.3 s in the failure text. The sleeping converter is stopped
    // when it runs out.
    screenshot_->SetConverterTimeLimit(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so no PNG from an earlier case is found.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.stalePng) {
            QFile stale(png);
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
            stale.write("stale");
        }
        WriteConverter(tools_.path() + "/nconvert", c.converter);
        Take(folder);
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(conversionSucceeded_, c.converted);
        EXPECT_EQ(screenshot_->LastFailure(), c.failure);
        EXPECT_EQ(label3_->text(),
                  c.converted ? png + " converted and saved" : "Conversion to " + png + " failed");
    }
}

// A second click while the first picture is converted: the second picture is written once the
// first conversion has ended, so neither converter finds its bitmap taken away.
TEST_F(ScreenshotTest, ScreenshotsInQuickSuccessionAreConvertedOneAfterTheOther)
{
    const QString log = tools_.path() + "/runs.txt";
    // The script logs start and end, sleeps 0.3 s, then writes the PNG and deletes its bitmap.
    // Overlapping runs on the same name would delete each other's input.
    WriteConverter(tools_.path() + "/nconvert",
                   "echo start >>'" + log.toLocal8Bit() +
                       "'\nsleep 0.3\n"
                       "{ printf '\\211PNG\\r\\n\\032\\n'; cat \"$last\"; } >\"${last%.bmp}.png\" "
                       "&& rm \"$last\" || exit 1\n"
                       "echo end >>'" +
                       log.toLocal8Bit() + "'\n");
    const QString folder = images_.path() + "/";
    screenshot_->SetImagePath(folder);
    QSignalSpy ended(screenshot_.get(), &Screenshot::ConversionEnded);

    screenshot_->TakeScreenshot();
    // The wait lets the new size take effect, so the second grab differs from the first and gives
    // the size the PNG must have.
    window_.resize(260, 150);  // the second picture differs from the first
    QTest::qWait(20);
    const QSize second = window_.grab().size();
    screenshot_->TakeScreenshot();
    // The second bitmap is not written yet; the status says it waits for the running conversion.
    EXPECT_EQ(text7_->text(), folder + "orvens_05032024.bmp waits for the conversion before it");
    EXPECT_TRUE(button_->isVisible());
    // Waits until two ConversionEnded signals arrive, or until 10 s pass without one.
    while (ended.size() < 2 && ended.wait(10000)) {
    }

    ASSERT_EQ(ended.size(), 2);
    EXPECT_TRUE(ended[0][0].toBool());
    EXPECT_TRUE(ended[1][0].toBool());
    EXPECT_TRUE(messages_.empty());
    QFile runs(log);
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    // The log must not interleave: each run ends before the next one starts.
    EXPECT_EQ(runs.readAll(), "start\nend\nstart\nend\n");
    // The PNG is the second picture's.
    EXPECT_EQ(BitmapInPng(folder + "orvens_05032024.png").size(), second);
    EXPECT_FALSE(QFileInfo::exists(folder + "orvens_05032024.bmp"));
}

TEST(ScreenshotPaths, ControlCharactersInANameAreShownEscaped)
{
    // C0 controls, DEL and C1 controls are shown as \x and two hex digits: BEL becomes \x07 and
    // tab becomes \x09. é and backslashes stay as they are.
    EXPECT_EQ(ShownName("/shots/\x1b]0;pwned\a/x\tb\x7f" + QString(QChar(0x9b)) + "\u00e9"),
              "/shots/\\x1b]0;pwned\\x07/x\\x09b\\x7f\\x9b\u00e9");
    EXPECT_EQ(ShownName("C:\\SHOTS\\orvens_05032024.bmp"), "C:\\SHOTS\\orvens_05032024.bmp");
}

// What a PNG file says about itself: its colour type from the header, and whether it has a
// transparency chunk.
struct PngFacts {
    // -1 means the file could not be read as a PNG.
    int colourType = -1;
    bool hasTransparency = false;
};
PngFacts ReadPngFacts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Byte 25 is IHDR's colour type. The count is 8 signature bytes, 4 for the chunk length, 4 for
    // its type, 4 each for width and height and 1 for bit depth: 8+4+4+4+4+1 = 25. At least 26
    // bytes are needed to read it.
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.size() < 26)
        return {};
    // tRNS is looked for anywhere in the file.
    return {int(quint8(bytes[25])), bytes.contains("tRNS")};
}

TEST_F(ScreenshotTest, TheBuiltinConverterWritesAnIndexedPngWithThePasteBoxGreyTransparent)
{
    qputenv("PATH", tools_.path().toLocal8Bit());  // no outside converter anywhere
    // A widget filled with the colour that must turn transparent, at least 20 px high.
    auto* grey = new QWidget;
    grey->setObjectName("grey");
    grey->setStyleSheet("#grey { background: rgb(240, 240, 240); }");
    grey->setAttribute(Qt::WA_StyledBackground);
    grey->setMinimumHeight(20);
    window_.layout()->addWidget(grey);
    QTest::qWait(20);
    // The reference is grabbed after a short wait, so the new widget has been laid out and
    // painted.
    const QImage reference = window_.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // kBuiltinConverter names the same converter as this lower-case spelling and the upper-case
    // one used in other tests.
    screenshot_->SetConverter("builtin");
    const QString folder = images_.path() + "/";
    Take(folder);

    const QString png = folder + "orvens_05032024.png";
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(conversionSucceeded_, true);
    EXPECT_EQ(label3_->text(), png + " converted and saved");
    // The builtin converter leaves no bitmap behind.
    EXPECT_FALSE(QFileInfo::exists(folder + "orvens_05032024.bmp"));
    EXPECT_TRUE(button_->isVisible());

    const PngFacts facts = ReadPngFacts(png);
    EXPECT_EQ(facts.colourType, 3);  // palette
    EXPECT_TRUE(facts.hasTransparency);
    const QImage picture(png, "PNG");
    ASSERT_EQ(picture.size(), reference.size());
    EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
    EXPECT_LE(picture.colorCount(), 256);
    int transparent = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb was = reference.pixel(x, y);
            const QRgb is = picture.pixel(x, y);
            // Reference pixels of the transparent colour must have alpha 0; every other pixel must
            // be opaque.
            if (qRgb(qRed(was), qGreen(was), qBlue(was)) == kTransparentColour) {
                ASSERT_EQ(qAlpha(is), 0) << x << "," << y;
                ++transparent;
            } else {
                ASSERT_EQ(qAlpha(is), 255) << x << "," << y;
            }
        }
    // At least the grey widget's area must be transparent. Other pixels of that colour on the
    // window may add to the count.
    EXPECT_GE(transparent, grey->width() * grey->height());

    // The next screenshot of the day replaces the PNG as well.
    window_.resize(260, 150);
    Take(folder);
    EXPECT_EQ(QImage(png, "PNG").size(), window_.size() * window_.devicePixelRatio());
    EXPECT_FALSE(QFileInfo::exists(folder + "orvens_05032024.bmp"));
}

// Whatever is found in the place of the bitmap or the PNG, nothing is written through it or into
// it: the screenshot is refused before any file is written, and the message says which and why.
TEST_F(ScreenshotTest, APlantedOrProtectedFileIsNeverWrittenThroughOrReplaced)
{
    WriteFakeConverter(tools_.path(), /*succeed=*/true);
    const QString folder = images_.path() + "/";
    const QString bitmap = folder + "orvens_05032024.bmp";
    const QString png = folder + "orvens_05032024.png";
    const QString victim = tools_.path() + "/victim";
    struct Case {
        const char* name;
        QString path;  // bitmap or png
        std::function<void()> plant;
        const char* reason;
    };
    // link(at) returns a planter that points a symbolic link at victim from the given path.
    const auto link = [&victim](const QString& at) {
        return [&victim, at] {
            ASSERT_EQ(::symlink(QFile::encodeName(victim), QFile::encodeName(at)), 0);
        };
    };
    std::vector<Case> cases = {
        {"a link as the bitmap", bitmap, link(bitmap), "it is a symbolic link"},
        {"a link as the PNG", png, link(png), "it is a symbolic link"},
        {"a dangling link as the PNG", png,
         [&png] { ASSERT_EQ(::symlink("nowhere/x", QFile::encodeName(png)), 0); },
         "it is a symbolic link"},
        {"a folder as the PNG", png, [&png] { ASSERT_TRUE(QDir().mkdir(png)); }, "it is a folder"},
        {"a FIFO as the bitmap", bitmap,
         [&bitmap] { ASSERT_EQ(::mkfifo(QFile::encodeName(bitmap), 0666), 0); },
         "it is not a regular file"},
    };
    const auto file = [](const QString& at, QFileDevice::Permissions permissions) {
        QFile planted(at);
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("planted");
        planted.close();
        planted.setPermissions(permissions);
    };
    // Root can write despite file permissions. So as root the case is a file handed to a uid other
    // than 0, which must be refused as another user's.
    if (::geteuid() == 0) {
        // Another user's file in a folder both may write.
        cases.push_back({"another user's PNG", png,
                         [&png, file] {
                             file(png, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                             ASSERT_EQ(::chown(QFile::encodeName(png), 65534, 65534), 0);
                         },
                         "it belongs to another user"});
    } else {
        cases.push_back({"a read-only PNG", png,
                         [&png, file] { file(png, QFileDevice::ReadOwner); }, "it is read-only"});
    }
    // The outside converter ("") and the builtin one must refuse each planted file in the same
    // way.
    for (const char* converter : {"", "BUILTIN"}) {
        screenshot_->SetConverter(converter);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(converter) + ": " + c.name);
            {
                // Each case restores victim, empties the folder and removes the log, so an empty
                // RecordedArguments proves nothing started.
                QFile out(victim);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write("keep me");
            }
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile::remove(tools_.path() + "/arguments.txt");
            c.plant();
            // The state before Take, compared with the state after it.
            const QFileInfo planted(c.path);
            messages_.clear();
            text7_->setText("earlier status");
            Take(folder);

            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_EQ(messages_[0].text,
                      "The screenshot could not be saved as " + c.path + ": " + c.reason);
            EXPECT_EQ(text7_->text(), "earlier status");
            EXPECT_TRUE(RecordedArguments().isEmpty());  // the converter never started
            EXPECT_TRUE(button_->isVisible());
            // What was planted is as it was, and so is the file a link points to.
            const QFileInfo after(c.path);
            EXPECT_EQ(after.isSymLink(), planted.isSymLink());
            EXPECT_EQ(after.isDir(), planted.isDir());
            EXPECT_EQ(after.size(), planted.size());
            QFile kept(victim);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "keep me");
            // No bitmap left over, and no temporary file either.
            QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot);
            left.removeAll(QFileInfo(c.path).fileName());
            EXPECT_EQ(left, QStringList());
        }
    }
}

// A link planted after the check is replaced, not followed: the bitmap is written under a new
// name and renamed into place.
TEST(SafeFile, ReplaceFileReplacesALinkInsteadOfWritingThroughIt)
{
    QTemporaryDir folder;
    const QString victim = folder.filePath("victim");
    const QString target = folder.filePath("target");
    QFile out(victim);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("keep me");
    out.close();
    ASSERT_EQ(::symlink(QFile::encodeName(victim), QFile::encodeName(target)), 0);

    QString error;
    // A symbolic link at the target is refused with this reason.
    EXPECT_FALSE(ReplaceFile(target, "new", &error));  // refused while the link is seen
    EXPECT_EQ(error, "it is a symbolic link");
    ASSERT_TRUE(QFile::remove(target));
    // With the link gone, ReplaceFile writes the file itself and leaves the former link target
    // untouched.
    ASSERT_TRUE(ReplaceFile(target, "new", &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "new");
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
    // Made as any new file is, and nothing else left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ScreenshotTest, AnotherConverterIsStartedAsNconvertWouldBe)
{
    // Not on PATH: named by its path, like a program in the user's own folder.
    QTemporaryDir own;
    // The script writes arguments.txt beside itself, in own, not in tools_.
    WriteFakeConverter(own.path(), /*succeed=*/true);
    // The new name holds a blank and lies outside PATH.
    ASSERT_TRUE(QFile::rename(own.filePath("nconvert"), own.filePath("my converter")));
    screenshot_->SetConverter(own.filePath("my converter"));
    const QString folder = images_.path() + "/";
    Take(folder);

    QFile log(own.filePath("arguments.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(log.readAll()).split('\n', Qt::SkipEmptyParts),
              QStringList({"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256",
                           "-quiet", "-D", folder + "orvens_05032024.bmp"}));
    EXPECT_EQ(conversionSucceeded_, true);

    // One that cannot be found is named in the message.
    screenshot_->SetConverter("no-such-converter");
    Take(folder);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, "Error");
    // The message names the converter as it was set.
    EXPECT_EQ(messages_[0].text, "no-such-converter not found");
    EXPECT_TRUE(button_->isVisible());
}

// A converter's name the system would cut at a NUL, or a setting that cannot be used as
// written: refused before anything is written, and no program started.
TEST_F(ScreenshotTest, UnusableSettingsRefuseTheScreenshot)
{
    WriteFakeConverter(tools_.path(), /*succeed=*/true);
    const QString folder = images_.path() + "/";
    struct Case {
        const char* name;
        QString converter;
        QString fault;
        QString reason;
    };
    // The explicit length keeps the NUL: "nconvert", the NUL and "-x" make 8+1+2 = 11 characters.
    // Without it the string would end at the NUL.
    const Case cases[] = {
        {"a NUL in the converter's name", QString::fromUtf8("nconvert\0-x", 11), "",
         "the converter's name holds a control character"},
        {"a tab in it", "nconvert\t", "", "the converter's name holds a control character"},
        {"a fault of the settings", "", "IMAGE_PATH in conf.ini is not valid UTF-8",
         "IMAGE_PATH in conf.ini is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        screenshot_->SetConverter(c.converter);
        // A non-empty fault refuses the screenshot with its text as the reason; an empty one lets
        // it go on.
        screenshot_->SetFault(c.fault);
        Take(folder);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].text, "The screenshot could not be saved as " + folder +
                                         "orvens_05032024.bmp: " + c.reason);
        // Refused before anything is written: the folder stays empty, and no log means no program
        // started.
        EXPECT_TRUE(QDir(folder).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(tools_.path() + "/arguments.txt"));
    }
    // The process starter refuses such a name too, whoever asks.
    ConverterProcess process;
    QString error;
    // Both calls must fail. Only the second call's error is checked, because it overwrites the
    // first.
    EXPECT_FALSE(process.Start(QString::fromUtf8("/bin/tr\0ue", 8), {}, &error));
    EXPECT_FALSE(process.Start("/bin/true", {QString::fromUtf8("a\0b", 3)}, &error));
    EXPECT_EQ(error, "a NUL in the program's name or arguments");
}

TEST_F(ScreenshotTest, AMissingPicturesFolderIsMadeWhenAsked)
{
    WriteFakeConverter(tools_.path(), /*succeed=*/true);
    const QString folder = images_.path() + "/home/Pictures/";
    // With this set, a missing folder is created, two levels deep here.
    screenshot_->SetCreateImageFolder(true);
    Take(folder);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(QFileInfo::exists(folder + "orvens_05032024.png"));

    // A file in the way: the folder cannot be made, and the message says where.
    QFile blocker(images_.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Take(images_.path() + "/file/Pictures/");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.contains(images_.path() + "/file/Pictures/orvens_05032024.bmp"))
        << messages_[0].text.toStdString();
    EXPECT_TRUE(button_->isVisible());
}

// Pictures of many colours keep their frequent colours exactly and the rest close.
TEST(IndexedPicture, ManyColoursFitAPaletteOf256)
{
    struct Case {
        const char* name;
        QSize size;
        std::function<QRgb(int x, int y)> colour;
        int maxError;  // per channel, for colours not kept exactly
    };
    // Three flat colours stay exact. A 256x256 gradient has 65536 colours and must stay within 10
    // per channel. In the noise case each pixel's colour comes from a hash of x and y, above a
    // transparent band and a white band.
    const Case cases[] = {
        {"three colours",
         {40, 30},
         [](int x, int) {
             return x < 10 ? kTransparentColour : x < 20 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
         },
         0},
        {"a smooth gradient", {256, 256}, [](int x, int y) { return qRgb(x, y, 128); }, 10},
        {"noise over flat faces",
         {300, 200},
         [](int x, int y) {
             if (y < 60)
                 return kTransparentColour;
             if (y < 120)
                 return qRgb(255, 255, 255);
             // The top three bytes of h become red, green and blue.
             const unsigned h = unsigned(x * 7919 + y * 104729) * 2654435761u;
             return qRgb(int(h >> 24), int((h >> 16) & 0xff), int((h >> 8) & 0xff));
         },
         48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage source(c.size, QImage::Format_RGB32);
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x)
                source.setPixel(x, y, c.colour(x, y));

        const QImage indexed = ToIndexedPicture(source);
        ASSERT_EQ(indexed.format(), QImage::Format_Indexed8);
        EXPECT_LE(indexed.colorCount(), 256);
        int worst = 0;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x) {
                // Forces alpha to 255 so the value compares with qRgb colours, which are opaque.
                const QRgb was = source.pixel(x, y) | 0xff000000u;
                const QRgb is = indexed.pixel(x, y);
                if (was == kTransparentColour) {
                    // The transparent colour keeps its RGB and gets alpha 0.
                    ASSERT_EQ(is, qRgba(240, 240, 240, 0)) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(qAlpha(is), 255) << x << "," << y;
                // White and black fill large areas, so they must keep their exact values.
                if (was == qRgb(255, 255, 255) || was == qRgb(0, 0, 0)) {
                    ASSERT_EQ(is, was) << x << "," << y;  // a frequent colour stays exact
                }
                worst = std::max({worst, std::abs(qRed(is) - qRed(was)),
                                  std::abs(qGreen(is) - qGreen(was)),
                                  std::abs(qBlue(is) - qBlue(was))});
            }
        // worst is the largest error on any channel over all opaque pixels.
        EXPECT_LE(worst, c.maxError);
    }
}

}  // namespace
}  // namespace orvens
