// Runs the window's tests inside one QApplication on the offscreen platform (unless the
// caller named another), with configuration folders of their own, so that a conf.ini of this
// machine's user or system never reaches a test.

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shell/application.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", (configuration.path() + "/user").toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (configuration.path() + "/system").toLocal8Bit());
    // The archive's default file, should a test reach it.
    qputenv("XDG_DATA_HOME", (configuration.path() + "/data").toLocal8Bit());
    QApplication app(argc, argv);
    orvens::PrepareApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
