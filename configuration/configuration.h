#pragma once
// The optional conf.ini: where screenshots go, whether the screenshot button is shown, and
// which converter turns the bitmap into a PNG.

#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace orvens {

struct Configuration {
    QString ConfigPath;  // the file read, or application folder + separator + "conf.ini"
    QString ImagePath;   // prefix of every screenshot path; ends with a separator by default
    std::optional<bool> ShowScreenshotButton;  // unset: the button keeps its design state
    QString Converter;                         // CONVERTER as written; empty: nconvert on PATH
    int ConverterTimeout = 60;  // CONVERTER_TIMEOUT: seconds an outside converter may run
    // ImagePath is the user's pictures folder, which may not exist yet.
    bool CreateImageFolder = false;
    // Why screenshots are refused, when IMAGE_PATH or CONVERTER cannot be used as written (bytes
    // that are not UTF-8, a control character in the program's name); empty otherwise.
    QString ImagePathFault;
    QString ConverterFault;
    // Values that were not taken, each with what is used instead, in the file's order.
    QStringList Warnings;
};

// The folder below the user's and the system's configuration folders that holds conf.ini.
inline constexpr const char* kConfigurationFolder = "orvens-telemetry";

// The conf.ini to read: the one in `applicationFolder` when it exists, otherwise
// $XDG_CONFIG_HOME/orvens-telemetry/conf.ini, otherwise the first of $XDG_CONFIG_DIRS (by
// default /etc/xdg) that holds one. Empty when there is none.
QString FindConfigurationFile(const QString& applicationFolder);

// How much of conf.ini is read: a few lines are all it needs, and a huge file must not hold up
// the start. A line the limit cuts is dropped.
inline constexpr qint64 kConfigurationReadLimit = 256 * 1024;

// A day: a converter that needs longer is taken to hang.
inline constexpr int kLongestConverterTimeout = 24 * 3600;

// Reads the conf.ini that FindConfigurationFile finds. A missing, empty or unreadable file, or
// one that is not a regular file, leaves every default in place and reports nothing.
//
// Without IMAGE_PATH, screenshots go into `applicationFolder` when it is writable, otherwise into
// the user's pictures folder.
//
// Lines starting with "#" are comments. Other lines are KEY = VALUE, split at the first "=",
// with spaces (only spaces) trimmed from both; keys IMAGE_PATH and SCREENSHOT match in any case,
// the last occurrence wins. IMAGE_PATH is used verbatim, case kept, as the screenshot prefix;
// SCREENSHOT shows the button for YES in any case and hides it for anything else. CONVERTER is
// kept as written. IMAGE_PATH or CONVERTER bytes that are not UTF-8, or a control character in
// CONVERTER, set its fault instead of a name the system would not find. CONVERTER_TIMEOUT is a
// whole number of seconds from 1 to kLongestConverterTimeout, in plain digits; another value
// keeps the one before, with a warning.
Configuration ReadConfiguration(const QString& applicationFolder);

// Applies the lines of a conf.ini's bytes to `config`, as ReadConfiguration does with the
// file's: UTF-8, or UTF-16 after its byte-order mark.
void ApplyConfigurationText(QByteArrayView bytes, Configuration& config);

// `folder` followed by the platform's separator, unless it already ends with one.
QString WithTrailingSeparator(const QString& folder);

}  // namespace orvens
