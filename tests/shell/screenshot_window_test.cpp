// conf.ini and the screenshot button through the real window.

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "shell/main_window.h"
#include "tests/scoped_environment.h"
#include "view/elided_label.h"
#include "tests/shell/window_fixture.h"

namespace orvens {
namespace {

class ScreenshotWindowTest : public ::testing::Test {
protected:
    void WriteConfiguration(const QByteArray& content)
    {
        QFile file(application_.filePath("conf.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void Open()
    {
        window_ = std::make_unique<Form1>(application_.path());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    QPushButton* Command1() const { return window_->findChild<QPushButton*>("Command1"); }
    QString Text7() const { return window_->findChild<QLineEdit*>("Text7")->text(); }
    QString Label3() const { return window_->findChild<QLabel*>("Label3")->text(); }

    QTemporaryDir application_;
    std::unique_ptr<Form1> window_;
};

// Values conf.ini gives that are not taken are named in the status line once the window shows,
// and a name that cannot be used refuses the screenshot with a message.
TEST_F(ScreenshotWindowTest, ConfigurationProblemsAreSaid)
{
    WriteConfiguration(
        "CONVERTER_TIMEOUT = 1e99\nCONVERTER_TIMEOUT = 0x10\nCONVERTER = BUILTIN\n"
        "IMAGE_PATH = /tmp/\xe9t\xe9/\n");
    Open();
    EXPECT_EQ(Text7(),
              "conf.ini: CONVERTER_TIMEOUT = 1e99 is not a whole number of seconds from 1 "
              "to 86400; 60 s are used; conf.ini: CONVERTER_TIMEOUT = 0x10 is not a whole "
              "number of seconds from 1 to 86400; 60 s are used");
    std::vector<QString> messages;
    window_->SetMessageBox(
        [&](QMessageBox::Icon, const QString&, const QString& text) { messages.push_back(text); });
    QTest::mouseClick(Command1(), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].endsWith(": IMAGE_PATH in conf.ini is not valid UTF-8"))
        << messages[0].toStdString();
}

TEST_F(ScreenshotWindowTest, TheButtonFollowsTheConfiguration)
{
    struct Case {
        QByteArray content;
        bool visible;
    };
    const Case cases[] = {
        {"", true},
        {"SCREENSHOT=NO\r\n", false},
        {"screenshot = Yes\n", true},
        {"SCREENSHOT=NO\nSCREENSHOT=YES\n", true},
        {"SCREENSHOT\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        WriteConfiguration(c.content);
        Open();
        EXPECT_EQ(Command1()->isVisible(), c.visible);
    }
}

TEST_F(ScreenshotWindowTest, AClickSavesTheInnerAreaWhereTheConfigurationSays)
{
    QTemporaryDir tools;
    QFile converter(tools.filePath("nconvert"));
    ASSERT_TRUE(converter.open(QIODevice::WriteOnly));
    converter.write(
        "#!/bin/sh\nfor last in \"$@\"; do :; done\n{ printf '\\211PNG\\r\\n\\032\\n'; cat "
        "\"$last\"; } >\"${last%.bmp}.png\"\n");
    converter.close();
    converter.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", (tools.path() + ":/usr/bin:/bin").toLocal8Bit());

    QTemporaryDir images;
    // The folder's case is kept: it names a folder on a case-sensitive file system.
    const QString folder = images.path() + "/Shots Of Orvens/";
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteConfiguration("image_path = " + folder.toUtf8() + "\r\nSCREENSHOT=YES\r\n");
    Open();

    QSignalSpy ended(&window_->ScreenshotExport(), &Screenshot::ConversionEnded);
    QTest::mouseClick(Command1(), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(10000));
    qputenv("PATH", savedPath);

    const QString bitmap = folder + "orvens_" + QDate::currentDate().toString("ddMMyyyy") + ".bmp";
    EXPECT_EQ(Text7(),
              bitmap + " and orvens_" + QDate::currentDate().toString("ddMMyyyy") + ".png saved");
    EXPECT_EQ(Label3(), folder + "orvens_" + QDate::currentDate().toString("ddMMyyyy") +
                            ".png converted and saved");
    // The message is longer than the title label: what became of the PNG stays in sight.
    const auto* label3 = window_->findChild<ElidedLabel*>("Label3");
    ASSERT_NE(label3, nullptr);
    const QString shown = label3->ShownText();
    EXPECT_TRUE(shown.endsWith(".png converted and saved")) << shown.toStdString();
    EXPECT_NE(shown, Label3());
    EXPECT_LE(label3->fontMetrics().horizontalAdvance(shown), label3->contentsRect().width());

    const QImage picture(bitmap, "BMP");
    EXPECT_EQ(picture.size(), window_->InnerArea()->size() * window_->devicePixelRatio());
    EXPECT_TRUE(Command1()->isVisible());
}

// As installed: no conf.ini beside a program in a folder the user cannot write; the user's
// own conf.ini asks for the built-in converter, and the PNG lands in the pictures folder.
TEST_F(ScreenshotWindowTest, AnInstalledProgramSavesIntoThePicturesFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath("settings/orvens-telemetry")));
    QFile configuration(home.filePath("settings/orvens-telemetry/conf.ini"));
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    configuration.write("# written by the user\nCONVERTER = BUILTIN\n");
    configuration.close();
    testing::ScopedEnvironment environment{
        {"HOME", home.path().toLocal8Bit()},
        {"XDG_CONFIG_HOME", home.filePath("settings").toLocal8Bit()},
        {"PATH", home.path().toLocal8Bit()}};  // no nconvert

    window_ = std::make_unique<Form1>(home.filePath("no program folder"));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    EXPECT_EQ(window_->Config().ConfigPath, configuration.fileName());

    QSignalSpy ended(&window_->ScreenshotExport(), &Screenshot::ConversionEnded);
    QTest::mouseClick(Command1(), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(ended[0][0].toBool(), true);

    const QString name = "orvens_" + QDate::currentDate().toString("ddMMyyyy");
    const QString pictures = home.path() + "/Pictures/";
    EXPECT_EQ(Text7(), pictures + name + ".png saved");
    EXPECT_EQ(Label3(), pictures + name + ".png converted and saved");
    EXPECT_FALSE(QFileInfo::exists(pictures + name + ".bmp"));
    const QImage picture(pictures + name + ".png", "PNG");
    EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
    EXPECT_EQ(picture.size(), window_->InnerArea()->size() * window_->devicePixelRatio());
}

// A folder name that looks like markup is shown as it is written.
TEST_F(ScreenshotWindowTest, AFailureMessageShowsThePathAsText)
{
    QTemporaryDir images;
    const QString folder = images.path() + "/<b>missing</b>/";
    WriteConfiguration("IMAGE_PATH=" + folder.toUtf8() + "\n");
    Open();

    QString shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        shown = testing::ReadAs(label->text(), label->textFormat());
        box->accept();
    });
    QTest::mouseClick(Command1(), Qt::LeftButton);
    const QString bitmap = folder + "orvens_" + QDate::currentDate().toString("ddMMyyyy") + ".bmp";
    EXPECT_TRUE(shown.startsWith("The screenshot could not be saved as " + bitmap))
        << shown.toStdString();
    EXPECT_TRUE(Command1()->isVisible());
}

// Hiding the clicked button hands the focus on; whatever gets it, no caret is in the picture,
// and the focus comes back to the button.
TEST_F(ScreenshotWindowTest, ThePictureShowsNoCaretAndTheButtonKeepsTheFocus)
{
    QTemporaryDir tools;
    QFile converter(tools.filePath("nconvert"));
    ASSERT_TRUE(converter.open(QIODevice::WriteOnly));
    converter.write("#!/bin/sh\nexit 0\n");
    converter.close();
    converter.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", (tools.path() + ":/usr/bin:/bin").toLocal8Bit());
    QTemporaryDir images;
    WriteConfiguration("IMAGE_PATH=" + images.path().toUtf8() + "/\n");

    struct Case {
        const char* focusedBefore;
        bool byKeyboard;  // Space on the focused button instead of a click
    };
    for (const Case& c : {Case{"Text8", false}, Case{"Text7", false}, Case{"HScroll1", false},
                          Case{"Command1", true}}) {
        SCOPED_TRACE(c.focusedBefore);
        Open();
        // The empty box's hint is text of its own; a caret is what is looked for here.
        window_->findChild<QPlainTextEdit*>("Text8")->setPlaceholderText(QString());
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        window_->findChild<QWidget*>(c.focusedBefore)->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget()->objectName(), c.focusedBefore);
        // A window smaller than its design, scrolled down to the button: taking the picture
        // leaves it where it was.
        window_->resize(window_->width(), window_->height() * 2 / 3);
        QApplication::processEvents();
        QScrollBar* scrolled = window_->findChild<QScrollArea*>()->verticalScrollBar();
        ASSERT_GT(scrolled->maximum(), 0);
        scrolled->setValue(scrolled->maximum());

        QSignalSpy ended(&window_->ScreenshotExport(), &Screenshot::ConversionEnded);
        if (c.byKeyboard)
            QTest::keyClick(Command1(), Qt::Key_Space);
        else
            QTest::mouseClick(Command1(), Qt::LeftButton);
        ASSERT_TRUE(ended.wait(10000));

        // The status line was still empty when the picture was taken, and so is the paste
        // box: their text areas are background alone, with no caret in them.
        const QImage picture(
            images.path() + "/orvens_" + QDate::currentDate().toString("ddMMyyyy") + ".bmp", "BMP");
        ASSERT_FALSE(picture.isNull());
        const auto* text8 = window_->findChild<QPlainTextEdit*>("Text8");
        const QWidget* text7 = window_->findChild<QLineEdit*>("Text7");
        for (const QWidget* box : std::initializer_list<const QWidget*>{text7, text8->viewport()}) {
            SCOPED_TRACE(box->objectName().toStdString());
            const QRect area(box->mapTo(window_->InnerArea(), QPoint(0, 0)), box->size());
            const QRgb background = box->palette().color(box->backgroundRole()).rgb();
            int marks = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    marks += picture.pixel(x, y) != background;
            }
            EXPECT_EQ(marks, 0);
        }

        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), Command1());
        EXPECT_TRUE(Command1()->isVisible());
        EXPECT_EQ(scrolled->value(), scrolled->maximum());
    }
    qputenv("PATH", savedPath);
}

}  // namespace
}  // namespace orvens
