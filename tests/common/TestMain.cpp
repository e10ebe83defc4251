#include "platform/base/FontSubstitution.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <ctime>

int main(int argc, char **argv)
{
    // Fixed before Qt reads them, so every run sees the same dates and formats.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "ja_JP.UTF-8");
    qputenv("LANG", "ja_JP.UTF-8");
    qputenv("TZ", "Asia/Tokyo");
    // No tray of the desktop the tests are started from: a test that wants one puts its own bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vomelta-tests-bus");
    tzset();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    return RUN_ALL_TESTS();
}
