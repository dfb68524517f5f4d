#include "ui/shell/shell.h"

#include "listings/twips.h"
#include "ui/shell/shell_windows.h"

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
    // The splash goes first; the main window is shown only once its first calculation has run.
    m_splash->close();
    delete m_splash;
    m_main = std::make_unique<MainWindow>(m_makeServices());
    m_main->onUnload = [this] { shutdown(); };
    connect(m_main.get(), &MainWindow::helpTextRequested, this, &Shell::openHelp);
    connect(m_main.get(), &MainWindow::aboutRequested, this, &Shell::openAbout);
    m_main->load();
    m_main->show();
}

void Shell::openHelp()
{
    if (!m_help) {
        m_help = new HelpWindow;
        m_main->registerWindow(m_help);
    }
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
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
    // A store that cannot be written must not keep the program from closing.
    for (const auto& [key, pixels] : values)
        m_settings.setValue(QStringLiteral("Kalvo_V1"), QStringLiteral("Settings"), QLatin1String(key),
                            QString::number(pixels * kTwipsPerPixel));
}

} // namespace kalvo
