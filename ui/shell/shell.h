// The program's start (splash, then the main window), its about and help windows, and its shutdown.
#pragma once

#include "ui/main/main_window.h"
#include "ui/planner/planner_window.h"
#include "ui/shell/settings_store.h"
#include "ui/shell/shell_windows.h"
#include "ui/shell/window_registry.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace kalvo {

class Shell : public QObject {
    Q_OBJECT
public:
    // makeServices gives the main window its platform services when START creates it.
    Shell(std::function<MainWindowServices()> makeServices, SettingsStore& settings);
    ~Shell() override;

    void start();
    SplashWindow* splash() const { return m_splash; }
    MainWindow* mainWindow() const { return m_main.get(); }
    HelpWindow* helpWindow() const { return m_help; }
    PlannerWindow* plannerWindow() const { return m_planner; }

    void openHelp();
    void openAbout();
    // Tools > Spur Planner: one planner, following the main window's calculations.
    void openPlanner();
    // Closing the main window: the other windows go, newest first, then its place is stored.
    void shutdown();
    // Runs the about window modally; tests replace it to answer without blocking.
    std::function<void(AboutWindow&)> runAbout;

private:
    void createMainWindow();

    std::function<MainWindowServices()> m_makeServices;
    SettingsStore& m_settings;
    QPointer<SplashWindow> m_splash;
    std::unique_ptr<MainWindow> m_main;
    WindowRegistry m_windows; // help, planner and list windows; each deletes itself when closed
    QPointer<HelpWindow> m_help;
    QPointer<PlannerWindow> m_planner;
    PlatformServices m_platform; // the main window's, handed to the planner too
    std::unique_ptr<SettingsGroup> m_plannerSettings;
};

} // namespace kalvo
