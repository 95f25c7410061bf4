#pragma once
// Whether the window keeps what it opens, follows and listens to in an archive, as which
// station, and where: the setting, where it lasts, and the dialog that changes it. The place
// is what `orvens-decode --archive=WHERE` takes; a password never goes there (libpq's password
// file or service file holds it).

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace orvens {

class LastingSettings;

struct ArchiveSetup {
    bool On = false;
    QString Station;
    QString Place;  // empty: the default file

    bool operator==(const ArchiveSetup&) const = default;
};

// Kept beside the window's other settings; nothing when they are refused.
ArchiveSetup ReadArchiveSetup(const LastingSettings& settings);
void WriteArchiveSetup(const LastingSettings& settings, const ArchiveSetup& setup);

// Why `setup` cannot be used (no call sign, a place with a password or one libpq cannot
// read), or an empty text.
QString ArchiveSetupProblem(const ArchiveSetup& setup);

class ArchiveSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ArchiveSettingsDialog(const ArchiveSetup& setup, QWidget* parent = nullptr);

    ArchiveSetup Setup() const;

    // Closes with the setup when it can be used; says why not otherwise.
    void accept() override;

private:
    QCheckBox* on_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLineEdit* place_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace orvens
