/*
 * Reads, writes and checks the archive setting kept in the window's INI settings file, and runs
 * the dialog that edits it. ReadArchiveSetup and WriteArchiveSetup open the file LastingSettings
 * names on each call, and do nothing when its Refusal() text is not empty. ArchiveSetupProblem is
 * the one check behind all three paths: reading turns an unusable stored setting off, writing
 * leaves out a place it rejects, and the dialog's accept stays open and shows the reason. Setup()
 * trims both texts before they are checked or handed back.
 */
#include "shell/archive_settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "archive/archive_store.h"
#include "shell/lasting_settings.h"

namespace orvens {

namespace {

// The three keys of the Archive group; WriteArchiveSetup writes the same keys that
// ReadArchiveSetup reads.
const QString kOn = QStringLiteral("Archive/On");
const QString kStation = QStringLiteral("Archive/Station");
const QString kPlace = QStringLiteral("Archive/Place");

}  // namespace

ArchiveSetup ReadArchiveSetup(const LastingSettings& settings)
{
    ArchiveSetup setup;
    // With refused settings the default setup (off, no station, default place) comes back and no
    // file is opened.
    if (!settings.Refusal().isEmpty())
        return setup;
    const QSettings file(settings.FileName(), QSettings::IniFormat);
    setup.On = file.value(kOn, false).toBool();
    setup.Station = file.value(kStation).toString();
    setup.Place = file.value(kPlace).toString();
    // A setting edited by hand into one that cannot be used stays off.
    if (setup.On && !ArchiveSetupProblem(setup).isEmpty())
        setup.On = false;
    return setup;
}

void WriteArchiveSetup(const LastingSettings& settings, const ArchiveSetup& setup)
{
    if (!settings.Refusal().isEmpty())
        return;
    QSettings file(settings.FileName(), QSettings::IniFormat);
    file.setValue(kOn, setup.On);
    file.setValue(kStation, setup.Station);
    // Only a place without a password gets here; one with a password is never written.
    if (ArchiveSetupProblem({false, QString(), setup.Place}).isEmpty())
        file.setValue(kPlace, setup.Place);
}

QString ArchiveSetupProblem(const ArchiveSetup& setup)
{
    // A call sign is needed only when the archive is on; an off setup still has its place checked
    // below.
    if (setup.On && setup.Station.trimmed().isEmpty())
        return QStringLiteral("The archive needs the call sign of this station.");
    try {
        // PlaceOf's result is thrown away: only whether it throws matters, and its exception's
        // message becomes the reason shown to the user.
        archive::PlaceOf(setup.Place.trimmed().toStdString());
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

ArchiveSettingsDialog::ArchiveSettingsDialog(const ArchiveSetup& setup, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ArchiveSettings"));
    setWindowTitle(QStringLiteral("Archive"));
    on_ = new QCheckBox(QStringLiteral("Store what this window opens, follows and listens to"));
    on_->setObjectName(QStringLiteral("ArchiveOn"));
    on_->setChecked(setup.On);
    station_ = new QLineEdit(setup.Station);
    station_->setObjectName(QStringLiteral("ArchiveStation"));
    station_->setPlaceholderText(QStringLiteral("your call sign"));
    place_ = new QLineEdit(setup.Place);
    place_->setObjectName(QStringLiteral("ArchivePlace"));
    place_->setPlaceholderText(
        QDir::toNativeSeparators(QString::fromStdString(archive::DefaultArchiveFile())));
    // Wide enough for about 48 'x' characters of the field's font, so a usual path fits without
    // resizing the dialog.
    place_->setMinimumWidth(place_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    auto* browse = new QPushButton(QStringLiteral("File\u2026"));
    browse->setObjectName(QStringLiteral("ArchiveBrowse"));
    connect(browse, &QPushButton::clicked, this, [this] {
        // The picker starts at what the field holds, and DontConfirmOverwrite means choosing an
        // existing archive file asks no question; a cancelled picker gives an empty name, which
        // leaves the field unchanged.
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("Archive file"), place_->text(),
            QStringLiteral("Archives (*.sqlite);;All files (*)"), nullptr,
            QFileDialog::DontConfirmOverwrite);
        if (!file.isEmpty())
            place_->setText(file);
    });
    auto* placeRow = new QHBoxLayout;
    placeRow->addWidget(place_, 1);
    placeRow->addWidget(browse);
    auto* explained = new QLabel(QStringLiteral(
        "Empty: this station's own file. Or another file, or a club's shared database: "
        "postgresql://host/name or service=NAME. The database's password goes in libpq's "
        "password file (~/.pgpass) or service file, never here."));
    explained->setWordWrap(true);
    // Disabled, so the explanation is drawn in the style's greyed text colour.
    explained->setEnabled(false);
    problem_ = new QLabel;
    problem_->setObjectName(QStringLiteral("ArchiveProblem"));
    problem_->setWordWrap(true);
    // Plain text, so an exception's message is shown literally and never read as rich text.
    problem_->setTextFormat(Qt::PlainText);
    problem_->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Station:"), station_);
    form->addRow(QStringLiteral("Archive:"), placeRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ArchiveSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ArchiveSettingsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(on_);
    layout->addLayout(form);
    layout->addWidget(explained);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    // The reason, when one shows, makes the dialog taller rather than squeezing the rest.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

ArchiveSetup ArchiveSettingsDialog::Setup() const
{
    return {on_->isChecked(), station_->text().trimmed(), place_->text().trimmed()};
}

void ArchiveSettingsDialog::accept()
{
    // The trimmed setup is checked; on a problem the reason shows and QDialog::accept is not
    // called, so the dialog stays open, and a later usable setup hides the label again before
    // closing.
    const QString problem = ArchiveSetupProblem(Setup());
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
    if (problem.isEmpty())
        QDialog::accept();
}

}  // namespace orvens
