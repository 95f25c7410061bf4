#pragma once
// The Info dialog: title, author block, version and date, disclaimer and picture.
// Modeless and without owner; it has no commands of its own.

#include <QDialog>

namespace orvens {

inline constexpr const char* kVersionNumber = "0.2";
inline constexpr const char* kVersionDate = "27 Aug 2018";

class Info : public QDialog {
    Q_OBJECT
public:
    explicit Info(QWidget* parent = nullptr);
};

}  // namespace orvens
