#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Result.hpp"
#include "Support/TilioNotificationName.hpp"

namespace tilio {

class AlertPresenter;
class NotificationCenter;
class Scheduler;

// One update offered by the feed.
struct TilioUpdateItem {
    std::string displayVersionString;  // "1.1"
    std::string versionString;         // the build, compared as a version number
    bool operator==(const TilioUpdateItem&) const = default;
};

// The program's one wrapper around its updater. The updater here reads a
// local feed file (JSON: {"items": [{"version": "…", "displayVersion": "…"}]})
// and never touches the network. The wrapper records the update the last
// check found and announces changes of that record; the settings window's
// checks also hide the launch panel and the settings window first. Main thread only.
class TilioUpdaterController {
public:
    static constexpr const char* updateAvailabilityDidChangeNotification = "TilioUpdaterAvailabilityDidChange";
    static constexpr const char* hideLaunchPanelForUpdateCheckNotification =
        TilioNotificationName::hideLaunchPanelForUpdateCheck;
    static constexpr const char* feedEnvironmentVariable = "TILIO_UPDATE_FEED";

    struct Configuration {
        std::filesystem::path feed;            // empty: no update source, nothing can be checked
        std::string currentVersion;            // this build
        Scheduler* scheduler = nullptr;        // Scheduler::main() when null
        NotificationCenter* notifications = nullptr;  // the default centre when null
        AlertPresenter* alerts = nullptr;      // the updater's own windows; none shows nothing
        // The default configuration: the feed named by TILIO_UPDATE_FEED, else
        // UpdateFeed.json among the program's resources when it is there, else
        // none; this build's version.
        static Configuration standard();
    };

    // The updater itself: started once, checks when asked.
    class StandardUpdaterController {
    public:
        bool isStarted() const { return started_; }
        // A check the user asked for: reads the feed off the main thread, then
        // tells the wrapper and shows the outcome in the updater's own window.
        void checkForUpdates();

    private:
        friend class TilioUpdaterController;
        explicit StandardUpdaterController(TilioUpdaterController& owner) : owner_(owner) {}
        void start();
        void check(bool userInitiated);
        TilioUpdaterController& owner_;
        bool started_ = false;
    };

    explicit TilioUpdaterController(Configuration configuration);
    ~TilioUpdaterController();
    TilioUpdaterController(const TilioUpdaterController&) = delete;
    TilioUpdaterController& operator=(const TilioUpdaterController&) = delete;

    static TilioUpdaterController& shared();
    static void setShared(TilioUpdaterController* updater);

    // Made and started on first access; the start runs one silent check.
    StandardUpdaterController& standardUpdaterController();
    bool hasStandardUpdaterController() const { return static_cast<bool>(standard_); }

    const std::optional<std::string>& availableVersion() const { return availableVersion_; }
    const std::optional<std::string>& availableBuild() const { return availableBuild_; }
    void clearAvailableUpdate();

    // The settings window's check: optionally forget the recorded update, hide
    // the launch panel and the settings window, then check.
    void checkForUpdates(bool clearingAvailableUpdate);
    // The settings window registers how it hides itself.
    void setSettingsWindowHider(std::function<void()> hide) { hideSettingsWindow_ = std::move(hide); }
    void orderOutSettingsWindows();

    // What the updater reports.
    void updaterDidFindValidUpdate(const TilioUpdateItem& item);
    void updaterDidNotFindUpdate(const std::string& error);

    // The newest feed item newer than `currentVersion` (none when there is no
    // such item), or why the feed could not be read (a missing file among them).
    static Result<std::optional<TilioUpdateItem>> readFeed(const std::filesystem::path& feed,
                                                           const std::string& currentVersion);
    // Compares dotted version numbers part by part; missing parts count as 0.
    static int compareVersions(const std::string& a, const std::string& b);

private:
    Scheduler& scheduler() const;
    NotificationCenter& notifications() const;
    void postAvailabilityChange();

    Configuration configuration_;
    std::unique_ptr<StandardUpdaterController> standard_;
    std::optional<std::string> availableVersion_;
    std::optional<std::string> availableBuild_;
    std::function<void()> hideSettingsWindow_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
