/*
 * Answers --version and --help from the arguments alone, and otherwise sets up Qt and runs the
 * shell until the event loop ends. Unrecognised arguments pass through to QApplication. The first
 * matching option wins, so "--help --version" prints only the usage text.
 */
#include "ui/shell/qt_platform.h"
#include "ui/shell/shell.h"

#include "engine/version.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Answered before Qt starts, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kalvo %s\n", kalvo::kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: kalvo [--version] [--help]\n\n"
                        "Charts, lists and saves the mixing products (spurs) of a block converter.\n"
                        "See kalvo(1); the calculation for scripts is kalvo-spurs(1), the IF search "
                        "kalvo-ifsearch(1).\n");
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(kalvo::kVersion));
    QApplication::setApplicationName(QStringLiteral("Kalvo"));
    QApplication::setDesktopFileName(QStringLiteral("kalvo"));
    QApplication::setWindowIcon(QIcon(kalvo::programIcon()));
    kalvo::QtPlatform platform;
    kalvo::QtSettingsStore settings;
    // The lambda holds platform by reference and the shell is handed settings, so both are
    // declared before it and destroyed after it.
    kalvo::Shell shell([&] { return platform.mainWindowServices(); }, settings);
    shell.start();
    return app.exec();
}
