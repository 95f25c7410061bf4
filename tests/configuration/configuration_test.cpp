// conf.ini: where screenshots go and whether the screenshot button shows.

#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "configuration/configuration.h"
#include "tests/scoped_environment.h"

namespace orvens {
namespace {

// Each test gets a fresh temporary folder, which QTemporaryDir removes at the end.
class ConfigurationTest : public ::testing::Test {
protected:
    // WriteOnly truncates, so each case sees only its own content; a failed ASSERT returns only
    // from this helper.
    void Write(const QByteArray& content)
    {
        QFile file(folder_.filePath("conf.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString Folder() const { return folder_.path(); }
    // The image folder used when none is configured: the given folder with a trailing separator.
    QString Default() const { return folder_.path() + "/"; }

    QTemporaryDir folder_;
};

TEST_F(ConfigurationTest, DefaultsWithoutAFile)
{
    const Configuration config = ReadConfiguration(Folder());
    EXPECT_EQ(config.ImagePath, Default());
    // ConfigPath names the file even when it does not exist.
    EXPECT_EQ(config.ConfigPath, Default() + "conf.ini");
    // nullopt means the key was never given, which differs from an explicit NO.
    EXPECT_EQ(config.ShowScreenshotButton, std::nullopt);
}

TEST_F(ConfigurationTest, KeysAndValues)
{
    struct Case {
        const char* name;
        QByteArray content;
        std::optional<QString> imagePath;  // nullopt: the default
        std::optional<bool> showButton;
    };
    // Only spaces around key and value are trimmed; tabs stay, and a tab between key and equals
    // sign breaks the key. Only YES in any case is true, every other value of SCREENSHOT is false,
    // and the last occurrence of a key wins.
    const Case cases[] = {
        {"any case, blanks around the equals sign", "image_path = /Shots/Day One/\r\n",
         "/Shots/Day One/", std::nullopt},
        {"no closing separator is kept verbatim", "IMAGE_PATH=/tmp/shots", "/tmp/shots",
         std::nullopt},
        {"an empty value makes paths relative", "IMAGE_PATH=", "", std::nullopt},
        {"equals signs inside the value", "IMAGE_PATH=/a=b=c/", "/a=b=c/", std::nullopt},
        {"tabs in the value stay", "IMAGE_PATH = \t/x/\t ", "\t/x/\t", std::nullopt},
        {"the last occurrence wins", "IMAGE_PATH=/one/\nIMAGE_PATH=/two/\n", "/two/", std::nullopt},
        {"a key with leading blanks still counts", "   IMAGE_PATH=/b/", "/b/", std::nullopt},
        {"a comment", "#IMAGE_PATH=/a/\n# SCREENSHOT=NO", std::nullopt, std::nullopt},
        {"a blank before # is no comment, but an unknown key", " #SCREENSHOT=NO", std::nullopt,
         std::nullopt},
        {"a tab before the equals sign spoils the key", "SCREENSHOT\t=NO", std::nullopt,
         std::nullopt},
        {"a line without equals sign", "SCREENSHOT\r\nIMAGE_PATH", std::nullopt, std::nullopt},
        {"an empty key", "=YES", std::nullopt, std::nullopt},
        {"other keys", "COLOUR=RED\nIMAGE=/x/", std::nullopt, std::nullopt},
        {"screenshot yes in any case", "screenshot = yes", std::nullopt, true},
        {"screenshot no", "SCREENSHOT=NO", std::nullopt, false},
        {"screenshot empty", "SCREENSHOT=", std::nullopt, false},
        {"screenshot y", "SCREENSHOT=Y", std::nullopt, false},
        {"screenshot yes please", "SCREENSHOT=YES PLEASE", std::nullopt, false},
        {"screenshot no, then yes", "SCREENSHOT=NO\r\nx\r\nSCREENSHOT=YES\r\n", std::nullopt, true},
        {"both keys, lone CR line ends", "SCREENSHOT=NO\rIMAGE_PATH=/c/\r", "/c/", false},
        {"empty file", "", std::nullopt, std::nullopt},
        {"binary garbage", QByteArray("\x00\xff\xfe=\x01\x80\r\x00\xc3=", 11), std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.content);
        const Configuration config = ReadConfiguration(Folder());
        // Cases without a path expect the default folder.
        EXPECT_EQ(config.ImagePath, c.imagePath.value_or(Default()));
        EXPECT_EQ(config.ShowScreenshotButton, c.showButton);
    }
}

TEST_F(ConfigurationTest, OnlyTheStartOfAHugeFileIsRead)
{
    // Lines past the limit have no effect, and a line the limit cuts is not taken half.
    const qint64 huge = qint64{1} << 30;
    const qint64 limit = kConfigurationReadLimit;
    struct Case {
        const char* name;
        qint64 at;  // where the second text starts; zeros fill the gap (a sparse file)
        QByteArray second;
        qint64 size;  // the file's final size
        QString imagePath;
        std::optional<bool> showButton;
    };
    // Worked bounds: "\nSCREENSHOT=NO" is 14 bytes and with its line end 15, so starting at limit
    // - 14 or limit - 15 it ends exactly at the limit. The longer IMAGE_PATH line starting at
    // limit - 14 crosses the limit and is dropped, leaving /first/.
    const Case cases[] = {
        {"a line well inside the limit counts", 1000, "\nSCREENSHOT=NO\n", 4096, "/first/", false},
        {"a file of just the limit is read whole", limit - 14, "\nSCREENSHOT=NO", limit, "/first/",
         false},
        {"a line ending with its line end at the limit counts", limit - 15, "\nSCREENSHOT=NO\n",
         huge, "/first/", false},
        {"a line cut by the limit is dropped, not taken half", limit - 14,
         "\nIMAGE_PATH=/second/is/longer/\n", huge, "/first/", std::nullopt},
        {"a line past the limit is never read", huge - 100, "\nSCREENSHOT=NO\n", huge, "/first/",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(folder_.filePath("conf.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("IMAGE_PATH=/first/\n");
        // Seeking past the end and writing fills the gap with zero bytes, which form one line
        // without an equals sign that is ignored.
        ASSERT_TRUE(file.seek(c.at));
        file.write(c.second);
        // Resizing extends the file with zeros after the second text, or leaves it at its size
        // where the text already ends at the limit.
        ASSERT_TRUE(file.resize(c.size));
        file.close();

        const Configuration config = ReadConfiguration(Folder());
        EXPECT_EQ(config.ImagePath, c.imagePath);
        EXPECT_EQ(config.ShowScreenshotButton, c.showButton);
    }
}

// `text` as the bytes of a UTF-16 file with its byte-order mark.
QByteArray Utf16File(const QString& text, bool littleEndian)
{
    // The byte-order mark is FF FE for little-endian and FE FF for big-endian.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    // QString iterates over UTF-16 code units, so a character outside the BMP is written as its
    // two surrogates.
    for (const QChar c : text) {
        const char low = static_cast<char>(c.unicode() & 0xFF);
        const char high = static_cast<char>(c.unicode() >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

TEST_F(ConfigurationTest, Utf16FilesReadAsTheirUtf8Form)
{
    const QString text = QStringLiteral(
        "# Kommentar \u00e4\r\n"
        "IMAGE_PATH = /Bilder/\u00c9t\u00e9 \U0001F6F0/\r\n"
        "SCREENSHOT = no\r\n");
    const QString imagePath = QStringLiteral("/Bilder/\u00c9t\u00e9 \U0001F6F0/");
    // Plain UTF-8, UTF-8 with its byte-order mark, and UTF-16 in both byte orders must all give
    // the same values.
    for (const QByteArray& content : {text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8(),
                                      Utf16File(text, true), Utf16File(text, false)}) {
        // The first four bytes in hex show which encoding a failure belongs to.
        SCOPED_TRACE(content.left(4).toHex().toStdString());
        Write(content);
        const Configuration config = ReadConfiguration(Folder());
        EXPECT_EQ(config.ImagePath, imagePath);
        EXPECT_EQ(config.ShowScreenshotButton, false);
    }

    // The read limit falls just after a line end: that line counts, whole.
    const QByteArray first = Utf16File(QStringLiteral("SCREENSHOT=NO\n"), false);
    // mid(2) drops the byte-order mark, leaving only big-endian code units to place within the
    // file.
    const QByteArray last = Utf16File(QStringLiteral("\nSCREENSHOT=YES\n"), false).mid(2);
    QFile file(folder_.filePath("conf.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(first);
    // `last` ends exactly at the limit, so its YES line is read whole; the zero bytes before it
    // decode as NUL characters in a line without an equals sign.
    ASSERT_TRUE(file.seek(kConfigurationReadLimit - last.size()));
    file.write(last);
    // This NO line lies past the limit; if it were read, the result would be false.
    file.write(Utf16File(QStringLiteral("SCREENSHOT=NO\n"), false).mid(2));
    file.close();
    EXPECT_EQ(ReadConfiguration(Folder()).ShowScreenshotButton, true);
}

TEST_F(ConfigurationTest, AFolderNamedLikeTheFileChangesNothing)
{
    // A folder where the file is expected is not read, and the defaults stay.
    ASSERT_TRUE(QDir(Folder()).mkdir("conf.ini"));
    const Configuration config = ReadConfiguration(Folder());
    EXPECT_EQ(config.ImagePath, Default());
    EXPECT_EQ(config.ShowScreenshotButton, std::nullopt);
}

TEST(Configuration, TheSeparatorIsNeverDoubled)
{
    // A path already ending in a separator gets no second one.
    EXPECT_EQ(ReadConfiguration("/").ConfigPath, "/conf.ini");
    EXPECT_EQ(ReadConfiguration("/opt/orvens/").ConfigPath, "/opt/orvens/conf.ini");
    QTemporaryDir folder;
    EXPECT_EQ(ReadConfiguration(folder.path()).ImagePath, folder.path() + "/");
    EXPECT_EQ(ReadConfiguration(folder.path() + "/").ImagePath, folder.path() + "/");
}

// conf.ini beside the program first, then the user's, then the system's folders in their order.
TEST(ConfigurationSearch, TheFirstPlaceThatHoldsAFileWins)
{
    // The enum values index the folders and are written into IMAGE_PATH, so the path read back
    // tells which file was used.
    enum Place { Beside, User, System1, System2 };
    struct Case {
        const char* name;
        std::vector<Place> present;
        std::optional<Place> read;  // nullopt: none; the defaults stay
    };
    const Case cases[] = {
        {"all of them", {Beside, User, System1, System2}, Beside},
        {"the user's before the system's", {User, System1, System2}, User},
        {"the system folders in their order", {System1, System2}, System1},
        {"a later system folder", {System2}, System2},
        {"the program's own even when the others hold one", {Beside, System2}, Beside},
        {"none", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        // The folders mirror the search: the program's own, an XDG_CONFIG_HOME tree, and two
        // XDG_CONFIG_DIRS entries.
        const QString folders[] = {root.filePath("bin"), root.filePath("home/orvens-telemetry"),
                                   root.filePath("etc1/orvens-telemetry"),
                                   root.filePath("etc2/orvens-telemetry")};
        for (const QString& folder : folders)
            ASSERT_TRUE(QDir().mkpath(folder));
        for (Place place : c.present) {
            QFile file(folders[place] + "/conf.ini");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("IMAGE_PATH = /place" + QByteArray::number(int(place)) + "/\n");
        }
        // Set before ReadConfiguration, so the search sees only the temporary folders; the system
        // folders are joined with a colon in search order.
        testing::ScopedEnvironment environment{
            {"XDG_CONFIG_HOME", root.filePath("home").toLocal8Bit()},
            {"XDG_CONFIG_DIRS",
             (root.filePath("etc1") + ":" + root.filePath("etc2")).toLocal8Bit()}};

        const Configuration config = ReadConfiguration(folders[Beside]);
        if (c.read) {
            EXPECT_EQ(FindConfigurationFile(folders[Beside]), folders[*c.read] + "/conf.ini");
            EXPECT_EQ(config.ConfigPath, folders[*c.read] + "/conf.ini");
            EXPECT_EQ(config.ImagePath, QString("/place%1/").arg(int(*c.read)));
        } else {
            EXPECT_EQ(FindConfigurationFile(folders[Beside]), "");
            // Without a file, ConfigPath and ImagePath fall back to the program's folder.
            EXPECT_EQ(config.ConfigPath, folders[Beside] + "/conf.ini");
            EXPECT_EQ(config.ImagePath, folders[Beside] + "/");
        }
    }
}

TEST(ConfigurationSearch, TheUsersFolderDefaultsToDotConfigAndTheSystemsToEtcXdg)
{
    QTemporaryDir home;
    QTemporaryDir application;
    ASSERT_TRUE(QDir().mkpath(home.filePath(".config/orvens-telemetry")));
    QFile file(home.filePath(".config/orvens-telemetry/conf.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The CONVERTER value only marks that this particular file was read.
    file.write("CONVERTER = BUILTIN\n");
    file.close();
    // With both XDG variables empty, the XDG defaults apply: $HOME/.config for the user and
    // /etc/xdg for the system.
    testing::ScopedEnvironment environment{
        {"HOME", home.path().toLocal8Bit()}, {"XDG_CONFIG_HOME", {}}, {"XDG_CONFIG_DIRS", {}}};

    EXPECT_EQ(ReadConfiguration(application.path()).Converter, "BUILTIN");
    // Without the user's file, the system-wide one (if this machine has one) comes next.
    ASSERT_TRUE(file.remove());
    // The expectation depends on the real machine, so it is worked out at run time.
    EXPECT_EQ(FindConfigurationFile(application.path()),
              QFileInfo::exists("/etc/xdg/orvens-telemetry/conf.ini")
                  ? "/etc/xdg/orvens-telemetry/conf.ini"
                  : "");
}

TEST(ConfigurationPictures, WithoutAWritableProgramFolderScreenshotsGoToPictures)
{
    QTemporaryDir home;
    // HOME is redirected, so the Pictures fallback lands in a temporary folder.
    testing::ScopedEnvironment environment{{"HOME", home.path().toLocal8Bit()}};
    const QString pictures = home.path() + "/Pictures/";

    QTemporaryDir writable;
    const Configuration besideTheProgram = ReadConfiguration(writable.path());
    EXPECT_EQ(besideTheProgram.ImagePath, writable.path() + "/");
    EXPECT_FALSE(besideTheProgram.CreateImageFolder);

    // A folder that does not exist counts as not writable, so Pictures is used and is to be
    // created.
    const Configuration missingFolder = ReadConfiguration(home.filePath("no such folder"));
    EXPECT_EQ(missingFolder.ImagePath, pictures);
    EXPECT_TRUE(missingFolder.CreateImageFolder);
    EXPECT_FALSE(QFileInfo::exists(pictures));  // made only when a screenshot needs it

    // The superuser may write anywhere: only an ordinary user sees a read-only folder as such.
    if (geteuid() != 0) {
        QTemporaryDir readOnly;
        ASSERT_TRUE(
            QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        EXPECT_EQ(ReadConfiguration(readOnly.path()).ImagePath, pictures);
        // Write permission is restored afterwards.
        QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
    }

    // IMAGE_PATH still decides, and names a folder that is used as it is.
    QTemporaryDir configured;
    {
        QFile file(configured.filePath("conf.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("IMAGE_PATH=/shots/\n");
    }
    // The folder is made read-only after conf.ini is written, so only the configured IMAGE_PATH
    // can explain the result.
    ASSERT_TRUE(
        QFile::setPermissions(configured.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const Configuration withImagePath = ReadConfiguration(configured.path());
    EXPECT_EQ(withImagePath.ImagePath, "/shots/");
    EXPECT_FALSE(withImagePath.CreateImageFolder);
    // Restoring write permission lets conf.ini be deleted when the temporary folder is removed.
    QFile::setPermissions(configured.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(ConfigurationTest, TheConverterIsKeptAsWritten)
{
    struct Case {
        QByteArray content;
        QString converter;
    };
    // The value keeps its case and inner spaces but loses the blanks around it, and an empty last
    // line clears an earlier value.
    const Case cases[] = {
        {"", ""},
        {"CONVERTER = BUILTIN\r\n", "BUILTIN"},
        {"converter=builtin", "builtin"},
        {"CONVERTER = /opt/Tools/My Converter \n", "/opt/Tools/My Converter"},
        {"CONVERTER=a\nCONVERTER=\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        Write(c.content);
        EXPECT_EQ(ReadConfiguration(Folder()).Converter, c.converter);
    }
}

// Plain digits from 1 to a day; anything else is named in a warning with the seconds used.
TEST_F(ConfigurationTest, TheConverterTimeoutIsAWholeNumberOfSeconds)
{
    struct Case {
        QByteArray content;
        int seconds;
        QString refused;  // the value a warning names, if any
    };
    // The default is 60 s. Only plain decimal digits from 1 to 86400 are accepted; a sign, a
    // fraction, a hex prefix, a unit, a trailing comment, leading zeros or an overflowing number
    // are all refused. A refused later line keeps the earlier good 7.
    const Case cases[] = {
        {"", 60, ""},
        {"CONVERTER_TIMEOUT = 5\n", 5, ""},
        {"converter_timeout=600", 600, ""},
        {"CONVERTER_TIMEOUT = 86400", 86400, ""},
        {"CONVERTER_TIMEOUT = 0\n", 60, "0"},
        {"CONVERTER_TIMEOUT = -1\n", 60, "-1"},
        {"CONVERTER_TIMEOUT = +5\n", 60, "+5"},
        {"CONVERTER_TIMEOUT = 2.5\n", 60, "2.5"},
        {"CONVERTER_TIMEOUT = 1e99\n", 60, "1e99"},
        {"CONVERTER_TIMEOUT = 0x10\n", 60, "0x10"},
        {"CONVERTER_TIMEOUT = 5 s\n", 60, "5 s"},
        {"CONVERTER_TIMEOUT = 3 # comment\n", 60, "3 # comment"},
        {"CONVERTER_TIMEOUT = 86401\n", 60, "86401"},
        {"CONVERTER_TIMEOUT = 00000000000000000005\n", 60, "00000000000000000005"},
        {"CONVERTER_TIMEOUT = 99999999999999999999\n", 60, "99999999999999999999"},
        {"CONVERTER_TIMEOUT =\n", 60, ""},
        {"CONVERTER_TIMEOUT = 7\nCONVERTER_TIMEOUT = soon\n", 7, "soon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        Write(c.content);
        const Configuration config = ReadConfiguration(Folder());
        EXPECT_EQ(config.ConverterTimeout, c.seconds);
        // An empty value refuses with empty text, so that case is recognised from the content.
        const bool warned = c.content.contains("CONVERTER_TIMEOUT =\n") || !c.refused.isEmpty();
        // Exactly one warning when refused, none otherwise.
        ASSERT_EQ(config.Warnings.size(), warned ? 1 : 0);
        if (warned) {
            // The warning names the refused text and the seconds actually used.
            EXPECT_EQ(config.Warnings[0],
                      QStringLiteral("conf.ini: CONVERTER_TIMEOUT = %1 is not a whole number of "
                                     "seconds from 1 to 86400; %2 s are used")
                          .arg(c.refused)
                          .arg(c.seconds));
        }
    }
}

// Names the system would not find as written refuse screenshots; a later good line mends them.
TEST_F(ConfigurationTest, NamesThatCannotBeUsedAsWrittenAreFaults)
{
    struct Case {
        const char* name;
        QByteArray content;
        QString imagePathFault;
        QString converterFault;
    };
    const QString notUtf8Path = "IMAGE_PATH in conf.ini is not valid UTF-8";
    const QString notUtf8Converter = "CONVERTER in conf.ini is not valid UTF-8";
    const QString control = "CONVERTER in conf.ini holds a control character";
    // A Latin-1 byte, a cut sequence and an overlong encoding are all invalid UTF-8. NUL and ESC
    // are control characters, which only the converter is checked for. A valid later line clears
    // the fault, and invalid bytes in comments or unknown keys are not checked at all.
    const Case cases[] = {
        {"UTF-8 names", "IMAGE_PATH = /tmp/\xc3\xa9t\xc3\xa9/\nCONVERTER = /opt/\xe2\x82\xac\n", "",
         ""},
        {"a Latin-1 folder", "IMAGE_PATH = /tmp/\xe9t\xe9/\n", notUtf8Path, ""},
        {"a cut sequence", "IMAGE_PATH = /tmp/\xe2\x82/\n", notUtf8Path, ""},
        {"an overlong slash", "IMAGE_PATH = /tmp\xc0\xaf\n", notUtf8Path, ""},
        {"mended by a later line", "IMAGE_PATH = /\xff/\nIMAGE_PATH = /ok/\n", "", ""},
        {"a NUL in the converter", QByteArray("CONVERTER=/bin/tr\0ue\n", 20), "", control},
        {"an escape in the converter", "CONVERTER=conv\x1b[2J\n", "", control},
        {"a Latin-1 converter", "CONVERTER=/opt/\xe9\n", "", notUtf8Converter},
        {"a converter mended", "CONVERTER=a\x01\nCONVERTER=BUILTIN\n", "", ""},
        {"invalid bytes elsewhere do not matter", "# \xff\nCOLOUR=\xfe\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.content);
        const Configuration config = ReadConfiguration(Folder());
        EXPECT_EQ(config.ImagePathFault, c.imagePathFault);
        EXPECT_EQ(config.ConverterFault, c.converterFault);
    }
}

}  // namespace
}  // namespace orvens
