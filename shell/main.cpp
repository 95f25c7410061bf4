#include <QApplication>

#include "shell/application.h"
#include "shell/main_window.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    orvens::PrepareApplication(app);
    orvens::Form1 window;
    window.show();
    return app.exec();
}
