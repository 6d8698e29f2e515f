#include "Vantelle/AppMain.h"

#include <QApplication>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string_view>

#include "Vantelle/calendar/MicrosoftCalendarConnection.h"
#include "Vantelle/core/AppDelegate.h"
#include "Vantelle/core/WindowingAppShell.h"
#include "Vantelle/panel/PreviewPanelViews.h"
#include "Vantelle/surface/PanelArtworkView.h"
#include "platform/async/RealRuntime.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/AutostartLoginItems.h"
#include "platform/sim/InputFiles.h"
#include "platform/sim/InteractiveWindow.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimMicrosoft.h"
#include "platform/sim/SimUserData.h"
#include "platform/sim/SimWeb.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

namespace vantelle {

AppOptions parseCommandLine(const std::vector<std::string>& arguments) {
    AppOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        if (name.rfind("--", 0) == 0)
            if (auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
        auto value = [&]() -> std::filesystem::path {
            if (inlineValue) {
                if (inlineValue->empty()) throw CommandLineError(name + " needs a value");
                return *inlineValue;
            }
            if (i + 1 >= arguments.size() || arguments[i + 1].empty() || arguments[i + 1].rfind("--", 0) == 0)
                throw CommandLineError(name + " needs a value");
            return arguments[++i];
        };
        auto flag = [&] {
            if (inlineValue) throw CommandLineError(name + " takes no value");
        };
        auto once = [&](auto& slot) {
            if (slot) throw CommandLineError(name + " is given twice");
            slot = value();
        };
        if (name == "--world") once(options.world);
        else if (name == "--defaults") once(options.defaults);
        else if (name == "--script") once(options.script);
        else if (name == "--out") once(options.out);
        else if (name == "--headless") flag(), options.headless = true;
        else if (name == "--login-item") flag(), options.loginItem = true;
        else if (name == "--real-login-items") flag(), options.realLoginItems = true;
        else if (name == "--help" || name == "-h") flag(), options.help = true;
        else if (name.rfind("-", 0) == 0) throw CommandLineError("unknown option '" + name + "'");
        else throw CommandLineError("unexpected argument '" + name + "'");
    }
    if (options.help) return options;
    if (options.headless && (!options.script || !options.out))
        throw CommandLineError("--headless needs --script FILE and --out DIR");
    if (!options.headless && (options.script || options.out))
        throw CommandLineError(std::string(options.script ? "--script" : "--out") + " needs --headless");
    return options;
}

namespace {

// The program on the machine: the application delegate behind the application object, with the
// window system it works through. Launching finishes at once; `onTerminate` ends the run after
// the delegate was told the program terminates. Opening the running program again (the machine's
// "app launch") is a reopen.
class Agent {
public:
    Agent(platform::sim::SimulatedMac& mac, std::function<void()> onTerminate) : mac_(mac) {
        PreviewPanelViewFactory::install(&panelViews_);
        PanelArtworkView::install();
        // The Microsoft sign-in sits on the key window, else the main one, when it has content.
        MicrosoftCalendarConnection::installPresenter([]() -> std::optional<std::uint32_t> {
            platform::Window* window = platform::Window::keyWindow();
            if (!window || !window->contentView()) window = platform::Window::mainWindow();
            if (!window || !window->contentView()) return std::nullopt;
            return window->windowNumber();
        });
        auto& app = platform::Application::shared();
        app.reset();
        app.setDelegate(&adapter_);
        app.setTerminationHandler(std::move(onTerminate));
        mac_.reopenHandler = [] { platform::Application::shared().reopen(); };
        app.finishLaunching();
    }
    ~Agent() {
        mac_.reopenHandler = nullptr;
        platform::Application::shared().reset();
        // The delegate, and the panel inside it, goes first (members end in reverse order).
        PreviewPanelViewFactory::install(nullptr);
        PanelArtworkView::uninstall();
        MicrosoftCalendarConnection::installPresenter(nullptr);
    }
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

private:
    platform::sim::SimulatedMac& mac_;
    PreviewPanelViews panelViews_;
    WindowingAppShell shell_;
    std::unique_ptr<AppDelegate> delegate_ = std::make_unique<AppDelegate>(shell_);
    ApplicationDelegateAdapter adapter_{*delegate_};
};

std::unique_ptr<platform::sim::SimulatedMac> loadWorld(const AppOptions& options, const std::vector<std::string>& args) {
    const auto file = options.world ? *options.world : platform::sim::defaultScenarioPath();
    auto mac = platform::sim::SimulatedMac::fromScenarioFile(file);
    {
        auto lock = mac->lock();
        auto& arguments = mac->world().system.arguments;
        arguments.assign(args.begin(), args.end());
        if (arguments.empty()) arguments.push_back("Vantelle");
    }
    return mac;
}

}  // namespace

void installLoginItems(const AppOptions& options) {
    // A start by an autostart entry keeps to the service that registered it.
    if (options.realLoginItems || platform::AutostartLoginItems::isStartedByAutostart())
        platform::setLoginItemServices(platform::AutostartLoginItems::forCurrentUser());
}

namespace {

void installDefaults(const AppOptions& options) {
    if (options.defaults) {
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(*options.defaults));
    } else if (options.headless) {
        // A scripted run leaves the user's own settings alone.
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>());
    }
}

// The world's own data folder and defaults, in place before anything reads them: a run never
// touches the user's data folder, nor the user's defaults file unless one is given.
void installWorldData(const AppOptions& options, platform::sim::SimulatedMac& mac, const std::optional<std::filesystem::path>& dataFolder) {
    auto lock = mac.lock();
    const auto& world = mac.world();
    if (dataFolder) {
        platform::files::setApplicationSupportDirectoryOverride(*dataFolder);
        platform::sim::copyUserData(world, *dataFolder);
    }
    if (options.defaults || world.defaults.empty()) return;
    if (!options.headless) platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>());
    platform::sim::applyWorldDefaults(world, *platform::UserDefaults::standard());
}

// The world's Microsoft account service answers for the Graph host, with the world's client id.
void installMicrosoft(platform::sim::SimulatedMac& mac) {
    if (mac.hasMicrosoft()) mac.microsoft().serve(std::string(MicrosoftGraphCalendarClient::graphHost()));
}

// The script's leading defaults lines, over whatever the run's defaults hold.
void installScriptDefaults(const platform::sim::Script& script) {
    platform::sim::World seeded;
    seeded.defaults = script.defaults;
    platform::sim::applyWorldDefaults(seeded, *platform::UserDefaults::standard());
}

std::optional<std::filesystem::path> interactiveDataFolder(platform::sim::SimulatedMac& mac) {
    auto lock = mac.lock();
    if (mac.world().userData.empty()) return std::nullopt;
    return std::filesystem::temp_directory_path() / ("Vantelle-data-" + std::to_string(::getpid()));
}

// The simulated machine a run happens on, with everything installed around it: the renderer, the
// web, the login items, the defaults, the world's data and its Microsoft service. The destructor
// takes it all down again, also when an exception ends the run.
class SimulatedSession {
public:
    using DataFolder = std::function<std::optional<std::filesystem::path>(platform::sim::SimulatedMac&)>;

    SimulatedSession(const AppOptions& options, const std::vector<std::string>& args, const DataFolder& dataFolder)
        : mac_(loadWorld(options, args)) {
        mac_->install();
        // Every HTTP client of the program reaches the simulated web only: runs are offline.
        platform::URLSession::setDefaultTransport(mac_->web().transport());
        installLoginItems(options);
        installDefaults(options);
        installWorldData(options, *mac_, dataFolder(*mac_));
        installMicrosoft(*mac_);
    }
    ~SimulatedSession() {
        platform::UserDefaults::setStandard(nullptr);
        platform::files::setApplicationSupportDirectoryOverride(std::nullopt);
        mac_->uninstall();
    }
    SimulatedSession(const SimulatedSession&) = delete;
    SimulatedSession& operator=(const SimulatedSession&) = delete;

    platform::sim::SimulatedMac& mac() { return *mac_; }

private:
    std::unique_ptr<platform::sim::SimulatedMac> mac_;
};

int runHeadless(const AppOptions& options, int argc, char** argv, const std::vector<std::string>& args) {
    // The script is checked before anything starts, so a bad line costs nothing.
    const auto script = platform::sim::Script::load(*options.script);
    platform::sim::useOffscreenPlatform();
    QApplication app(argc, argv);
    platform::TextMeasurer::install(&platform::cachedSystemTextMeasurer());
    platform::VirtualRuntime runtime;
    SimulatedSession session(options, args, [&](platform::sim::SimulatedMac&) { return *options.out / "data"; });
    platform::sim::SimulatedMac& mac = session.mac();
    installScriptDefaults(script);
    int status = 0;
    {
        std::filesystem::create_directories(*options.out);
        platform::sim::Transcript transcript(*options.out / "transcript.jsonl");
        platform::sim::ScriptDriver driver(mac, runtime, transcript, {*options.out});
        auto agent = std::make_unique<Agent>(mac, [&driver] { driver.stop(); });
        // What the launch put on the main queue (the runtime's start, the first window) happens
        // before the script's first line, as it would before a person's first move.
        runtime.runUntilIdle();
        try {
            driver.run(script);
        } catch (const platform::sim::ScriptError& e) {
            std::cerr << "Vantelle: " << e.what() << "\n";
            transcript.record("script-failed", {{"error", e.what()}});
            status = 1;
        }
        runtime.runUntilIdle();
        // The program's last tasks end while the machine they talk to is still there (a sleeping
        // one notices at its next wake).
        agent.reset();
        runtime.advance(1);
        try {
            transcript.finish();
        } catch (const platform::sim::RunFileError& e) {
            std::cerr << "Vantelle: " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}

int runInteractive(const AppOptions& options, int argc, char** argv, const std::vector<std::string>& args) {
    if (!platform::sim::InteractiveWindow::displayAvailable()) {
        std::cerr << "Vantelle: no display to open the simulated screen on; run headless with "
                     "--headless --script FILE --out DIR\n";
        return 1;
    }
    QApplication app(argc, argv);
    platform::TextMeasurer::install(&platform::cachedSystemTextMeasurer());
    QApplication::setQuitOnLastWindowClosed(false);
    platform::RealRuntime runtime;
    SimulatedSession session(options, args, interactiveDataFolder);
    platform::sim::SimulatedMac& mac = session.mac();
    int status = 0;
    {
        platform::sim::InteractiveWindow window(mac);
        window.show();
        auto agent = std::make_unique<Agent>(mac, [] { QApplication::quit(); });
        status = QApplication::exec();
        agent.reset();
        QCoreApplication::processEvents();
    }
    return status;
}

}  // namespace

int appMain(int argc, char** argv) {
    // The program logs under its own identity, as its bundle gives it.
    if (const auto identifier = platform::Bundle::main().bundleIdentifier()) platform::Logger::setProgramSubsystem(*identifier);
    std::vector<std::string> args(argv, argv + argc);
    AppOptions options;
    try {
        options = parseCommandLine({args.begin() + (args.empty() ? 0 : 1), args.end()});
    } catch (const CommandLineError& e) {
        std::cerr << "Vantelle: " << e.what() << "\n" << usageText << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << usageText << "\n";
        return 0;
    }
    try {
        // A folder, a pipe or a device given as an input is refused before anything opens it.
        if (options.world) platform::sim::requireRegularFile(*options.world, "--world");
        if (options.script) platform::sim::requireRegularFile(*options.script, "--script");
        if (options.defaults) platform::sim::requireRegularFile(*options.defaults, "--defaults", true);
        return options.headless ? runHeadless(options, argc, argv, args) : runInteractive(options, argc, argv, args);
    } catch (const std::exception& e) {
        std::cerr << "Vantelle: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace vantelle
