#include "ui/shell/shell.h"

#include "common/window_front.h"
#include "listings/twips.h"
#include "ui/shell/shell_windows.h"

#include <QScreen>

namespace kalvo {

Shell::Shell(std::function<MainWindowServices()> makeServices, SettingsStore& settings)
    : m_makeServices(std::move(makeServices)), m_settings(settings)
{
    runAbout = [](AboutWindow& about) { about.exec(); };
}

Shell::~Shell()
{
    delete m_splash;
}

void Shell::start()
{
    m_splash = new SplashWindow;
    connect(m_splash, &SplashWindow::startRequested, this, &Shell::createMainWindow);
    m_splash->show();
}

void Shell::createMainWindow()
{
    // The splash goes first; the main window is shown only once its first calculation has run. The
    // splash is deleted later: its button is still delivering the click that got us here.
    m_splash->close();
    m_splash->deleteLater();
    m_splash = nullptr;
    m_main = std::make_unique<MainWindow>(m_makeServices());
    m_main->onUnload = [this] { shutdown(); };
    connect(m_main.get(), &MainWindow::helpTextRequested, this, &Shell::openHelp);
    connect(m_main.get(), &MainWindow::aboutRequested, this, &Shell::openAbout);
    m_main->load();
    // Top left of the work area: the list windows open at fixed places beside it, not over its fields.
    if (const QScreen* screen = m_main->screen())
        m_main->move(screen->availableGeometry().topLeft());
    m_main->show();
}

void Shell::openHelp()
{
    if (!m_help) {
        m_help = new HelpWindow;
        m_main->registerWindow(m_help);
    }
    bringToFront(m_help);
}

void Shell::openAbout()
{
    AboutWindow about(m_main.get());
    runAbout(about);
}

void Shell::shutdown()
{
    m_main->closeOtherWindows();
    if (m_main->isMinimized())
        return;
    const QRect outer = m_main->frameGeometry();
    const std::pair<const char*, int> values[] = {{"MainLeft", outer.left()},
                                                  {"MainTop", outer.top()},
                                                  {"MainWidth", outer.width()},
                                                  {"MainHeight", outer.height()}};
    // One write for the four values; a store that cannot be written must not keep the program from closing.
    SettingsStore::Values twipsValues;
    for (const auto& [key, pixels] : values)
        twipsValues.append({QLatin1String(key), QString::number(pixels * kTwipsPerPixel)});
    m_settings.setValues(QStringLiteral("Kalvo_V1"), QStringLiteral("Settings"), twipsValues);
}

} // namespace kalvo
