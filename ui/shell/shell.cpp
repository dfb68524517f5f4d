#include "ui/shell/shell.h"

#include "common/twips.h"
#include "common/window_front.h"
#include "ui/shell/shell_windows.h"

#include <QScreen>

namespace kalvo {
namespace {

// The planner's settings are the [Planner] group of the program's settings file.
class PlannerGroup : public SettingsGroup {
public:
    explicit PlannerGroup(SettingsStore& settings) : m_settings(settings) {}
    QString folder() const override { return m_settings.folder(kApplication); }
    Values load() override
    {
        Values values;
        for (const auto& [key, value] : m_settings.values(kApplication, kSection))
            values.insert(key, value);
        return values;
    }
    void save(const Values& values) override
    {
        SettingsStore::Values list;
        for (auto it = values.begin(); it != values.end(); ++it)
            list.append({it.key(), it.value()});
        m_settings.setValues(kApplication, kSection, list);
    }

private:
    inline static const QString kApplication = QStringLiteral("Kalvo_V1");
    inline static const QString kSection = QStringLiteral("Planner");
    SettingsStore& m_settings;
};

} // namespace

Shell::Shell(std::function<MainWindowServices()> makeServices, SettingsStore& settings)
    : m_makeServices(std::move(makeServices)), m_settings(settings),
      m_plannerSettings(std::make_unique<PlannerGroup>(settings))
{
    runAbout = [](AboutWindow& about) { about.exec(); };
}

Shell::~Shell()
{
    m_windows.discardAll();
    discardWindow(m_splash);
}

void Shell::start()
{
    m_splash = new SplashWindow; // deletes itself when closed
    connect(m_splash, &SplashWindow::startRequested, this, &Shell::createMainWindow);
    m_splash->show();
}

void Shell::createMainWindow()
{
    // The splash goes first; the main window is shown only once its first calculation has run. The
    // splash deletes itself later: its button is still delivering the click that got us here.
    m_splash->close();
    m_splash = nullptr;
    MainWindowServices services = m_makeServices();
    m_platform = services.platform; // the planner is handed the same
    m_main = std::make_unique<MainWindow>(std::move(services));
    // A window beside it with unsaved work its user keeps keeps the program open.
    m_main->mayClose = [this] { return m_windows.closeAll(); };
    connect(m_main.get(), &MainWindow::closing, this, &Shell::shutdown);
    connect(m_main.get(), &MainWindow::windowOpened, this,
            [this](QWidget* window) { m_windows.add(window); });
    connect(m_main.get(), &MainWindow::helpTextRequested, this, &Shell::openHelp);
    connect(m_main.get(), &MainWindow::aboutRequested, this, &Shell::openAbout);
    connect(m_main.get(), &MainWindow::plannerRequested, this, &Shell::openPlanner);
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
        m_windows.add(m_help);
    }
    bringToFront(m_help);
}

void Shell::openPlanner()
{
    if (!m_planner) {
        PlatformServices services = m_platform;
        services.settings = m_plannerSettings.get();
        m_planner = new PlannerWindow(services);
        m_planner->setAttribute(Qt::WA_DeleteOnClose);
        m_windows.add(m_planner);
        connect(m_main.get(), &MainWindow::calculated, m_planner, &PlannerWindow::followInputs);
        // A design opened in the planner puts its mixer into the main window, so both show one plan.
        connect(m_planner, &PlannerWindow::inputsOpened, m_main.get(), &MainWindow::enterInputs);
        // The planner keeps its own unit: the main window's toggle only relabels the main window.
        m_planner->followInputs(m_main->lastInputs());
    }
    bringToFront(m_planner);
}

void Shell::openAbout()
{
    AboutWindow about(m_main.get());
    runAbout(about);
}

void Shell::shutdown()
{
    m_windows.discardAll();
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
