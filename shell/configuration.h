#pragma once
// The optional conf.ini beside the program: where screenshots go and whether the screenshot
// button is shown.

#include <optional>

#include <QByteArrayView>
#include <QString>

namespace orvens {

struct Configuration {
    QString ConfigPath;  // application folder + separator + "conf.ini"
    QString ImagePath;   // prefix of every screenshot path; ends with a separator by default
    std::optional<bool> ShowScreenshotButton;  // unset: the button keeps its design state
};

// How much of conf.ini is read: a few lines are all it needs, and a huge file must not hold up
// the start. A line the limit cuts is dropped.
inline constexpr qint64 kConfigurationReadLimit = 256 * 1024;

// Reads conf.ini in `applicationFolder`. A missing, empty or unreadable file, or one that is not
// a regular file, leaves every default in place and reports nothing.
//
// Lines starting with "#" are comments. Other lines are KEY = VALUE, split at the first "=",
// with spaces (only spaces) trimmed from both; keys IMAGE_PATH and SCREENSHOT match in any case,
// the last occurrence wins. IMAGE_PATH is used verbatim, case kept, as the screenshot prefix;
// SCREENSHOT shows the button for YES in any case and hides it for anything else.
Configuration ReadConfiguration(const QString& applicationFolder);

// Applies the lines of a conf.ini's bytes to `config`, as ReadConfiguration does with the
// file's: UTF-8, or UTF-16 after its byte-order mark.
void ApplyConfigurationText(QByteArrayView bytes, Configuration& config);

// `folder` followed by the platform's separator, unless it already ends with one.
QString WithTrailingSeparator(const QString& folder);

}  // namespace orvens
