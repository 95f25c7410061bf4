// Runs the window's tests inside one QApplication on the offscreen platform (unless the
// caller named another).

#include <QApplication>
#include <gtest/gtest.h>

#include "shell/application.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvens::PrepareApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
