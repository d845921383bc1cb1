/*
 * Checks a local JSON feed for a build newer than this one, records the newest it finds in the
 * controller, and posts a notification when that record is set or cleared. The standard updater
 * object is created on first access, and that access runs one silent check. A check copies the
 * feed path and current version and hands readFeed to a background task. Its completion tests a
 * weak pointer to the controller's alive_ token before touching the controller. Only checks the
 * user asked for show an alert. Versions are compared as dot-separated numbers.
 */
#include "Services/TilioUpdaterController.hpp"

#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "Platform/AlertPresenter.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Text/JsonNesting.hpp"
#include "Support/TilioL10n.hpp"

namespace tilio {

namespace {
// What shared() returns: set by setShared, or else pointed at a function-local fallback built from
// the standard configuration.
TilioUpdaterController* gSharedUpdater = nullptr;
constexpr const char* kLogCategory = "Updater";
// Byte limit handed to AtomicFile::read when loading the feed.
constexpr std::size_t kMaxFeedBytes = 1024 * 1024;
}  // namespace

TilioUpdaterController::Configuration TilioUpdaterController::Configuration::standard() {
    Configuration configuration;
    // The error_code overload of is_regular_file makes a failing stat count as no shipped feed
    // instead of throwing. When neither source exists, feed stays empty.
    std::error_code error;
    // A variable that is set but empty falls through to the shipped feed. When Url::filePath gives
    // no path, the raw text is used as the path.
    if (const char* feed = std::getenv(feedEnvironmentVariable); feed && *feed) {
        configuration.feed = Url::filePath(feed).value_or(std::filesystem::path(feed));
    } else if (auto shipped = TilioL10n::resourceDirectory() / "UpdateFeed.json";
               std::filesystem::is_regular_file(shipped, error)) {
        configuration.feed = std::move(shipped);
    }
    configuration.currentVersion = TILIO_VERSION;
    return configuration;
}

TilioUpdaterController::TilioUpdaterController(Configuration configuration)
    : configuration_(std::move(configuration)) {}

// Clears the shared pointer only when it points here, so shared() is not left returning a
// destroyed controller.
TilioUpdaterController::~TilioUpdaterController() {
    if (gSharedUpdater == this) gSharedUpdater = nullptr;
}

TilioUpdaterController& TilioUpdaterController::shared() {
    if (!gSharedUpdater) {
        // Built once. If setShared later replaces the pointer and then clears it, the next call
        // points at this same instance again.
        static TilioUpdaterController fallback(Configuration::standard());
        gSharedUpdater = &fallback;
    }
    return *gSharedUpdater;
}

void TilioUpdaterController::setShared(TilioUpdaterController* updater) { gSharedUpdater = updater; }

Scheduler& TilioUpdaterController::scheduler() const {
    // A null configuration member falls back to the process-wide default.
    return configuration_.scheduler ? *configuration_.scheduler : Scheduler::main();
}

NotificationCenter& TilioUpdaterController::notifications() const {
    return configuration_.notifications ? *configuration_.notifications : NotificationCenter::defaultCenter();
}

TilioUpdaterController::StandardUpdaterController& TilioUpdaterController::standardUpdaterController() {
    if (!standard_) {
        // The constructor is private to this class, hence new rather than make_unique. start runs
        // check(false) at once, so the first access always triggers one silent check.
        standard_.reset(new StandardUpdaterController(*this));
        standard_->start();
    }
    return *standard_;
}

void TilioUpdaterController::StandardUpdaterController::start() {
    // Guards against a second silent check.
    if (started_) return;
    started_ = true;
    check(false);
}

void TilioUpdaterController::StandardUpdaterController::checkForUpdates() { check(true); }

void TilioUpdaterController::StandardUpdaterController::check(bool userInitiated) {
    TilioUpdaterController& owner = owner_;
    // A weak copy of the owner's token. Every deferred callback tests it first, so a callback that
    // runs after the controller is destroyed returns without using the owner reference.
    std::weak_ptr<char> alive = owner.alive_;
    // Copied by value, so the background task reads no controller state.
    const auto feed = owner.configuration_.feed;
    const auto current = owner.configuration_.currentVersion;
    // Even with no feed, the outcome is posted through the scheduler instead of being reported
    // inline.
    if (feed.empty()) {
        // Nothing can be read, so nothing is known: "up to date" would claim a check that never ran.
        owner.scheduler().post([&owner, alive, userInitiated] {
            if (alive.expired()) return;
            owner.updaterDidNotFindUpdate("No update source is set");
            if (AlertPresenter* alerts = userInitiated ? owner.configuration_.alerts : nullptr)
                alerts->runModal(
                    {Alert::Style::informational, TilioL10n::localizedString("No update source is set."), {}, {}});
        });
        return;
    }
    owner.scheduler().background(
        TaskPriority::utility, [feed, current] { return readFeed(feed, current); },
        [&owner, alive, userInitiated, current](Result<std::optional<TilioUpdateItem>> outcome) {
            if (alive.expired()) return;
            // The silent startup check only updates the record.
            AlertPresenter* alerts = userInitiated ? owner.configuration_.alerts : nullptr;
            if (!outcome.ok()) {
                owner.updaterDidNotFindUpdate(outcome.error().message);
                if (alerts) alerts->runModal({Alert::Style::warning, TilioL10n::localizedString("Update Error"),
                                                outcome.error().message, {}});
            } else if (const auto& item = outcome.value()) {
                // Example: current "1.1" and an item with version "1.2.0" and displayVersion "1.2"
                // record availableVersion "1.2" and availableBuild "1.2.0". The alert reads "Tilio
                // 1.2 is now available. You have 1.1."
                owner.updaterDidFindValidUpdate(*item);
                if (alerts)
                    alerts->runModal({Alert::Style::informational,
                                      TilioL10n::localizedString("A new version of Tilio is available!"),
                                      TilioL10n::localizedFormat("Tilio %@ is now available. You have %@.",
                                                                 {item->displayVersionString, current}),
                                      {}});
            } else {
                owner.updaterDidNotFindUpdate("No update available");
                if (alerts)
                    alerts->runModal({Alert::Style::informational, TilioL10n::localizedString("You're up to date!"),
                                      TilioL10n::localizedFormat("Tilio %@ is currently the newest version available.",
                                                                 {current}),
                                      {}});
            }
        });
}

void TilioUpdaterController::postAvailabilityChange() {
    notifications().post(updateAvailabilityDidChangeNotification, this);
}

void TilioUpdaterController::updaterDidFindValidUpdate(const TilioUpdateItem& item) {
    // Posts the change even when the same item was already recorded.
    availableVersion_ = item.displayVersionString;
    availableBuild_ = item.versionString;
    postAvailabilityChange();
}

void TilioUpdaterController::updaterDidNotFindUpdate(const std::string& error) {
    Logger::shared().info(kLogCategory, "No update found: " + error);
    // A read failure and "no update" are handled alike: the record is cleared.
    clearAvailableUpdate();
}

void TilioUpdaterController::clearAvailableUpdate() {
    // Returning early keeps a clear that changes nothing from posting a notification.
    if (!availableVersion_ && !availableBuild_) return;
    availableVersion_.reset();
    availableBuild_.reset();
    postAvailabilityChange();
}

void TilioUpdaterController::checkForUpdates(bool clearingAvailableUpdate) {
    if (clearingAvailableUpdate) clearAvailableUpdate();
    notifications().post(hideLaunchPanelForUpdateCheckNotification, this);
    orderOutSettingsWindows();
    // On first use this creates the updater, whose start runs a silent check before this
    // user-initiated one, so two reads of the feed can be in flight.
    standardUpdaterController().checkForUpdates();
}

void TilioUpdaterController::orderOutSettingsWindows() {
    // Does nothing when no hider has been registered.
    if (hideSettingsWindow_) hideSettingsWindow_();
}

Result<std::optional<TilioUpdateItem>> TilioUpdaterController::readFeed(const std::filesystem::path& feed,
                                                                        const std::string& currentVersion) {
    using R = Result<std::optional<TilioUpdateItem>>;
    // An empty path means no update, not an error.
    if (feed.empty()) return std::optional<TilioUpdateItem>{};
    auto bytes = AtomicFile::read(feed, kMaxFeedBytes);
    if (!bytes.ok()) return R::failure("The update feed could not be read: " + bytes.error().message);
    if (!JsonNesting::isWithin(bytes.value())) return R::failure("The update feed is not valid.");
    // The last argument, false, turns off exceptions: malformed JSON gives a discarded value,
    // which is caught below.
    auto json = nlohmann::json::parse(bytes.value().begin(), bytes.value().end(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("items") || !json["items"].is_array())
        return R::failure("The update feed is not valid.");
    std::optional<TilioUpdateItem> newest;
    for (const auto& entry : json["items"]) {
        // Entries without a string "version" are skipped without failing the whole feed.
        if (!entry.is_object() || !entry.contains("version") || !entry["version"].is_string()) continue;
        TilioUpdateItem item;
        item.versionString = entry["version"].get<std::string>();
        const auto display = entry.find("displayVersion");
        item.displayVersionString =
            display != entry.end() && display->is_string() ? display->get<std::string>() : item.versionString;
        // Only items strictly newer than the current build count. The greatest wins, and among
        // equal versions the earliest entry stays. Example: current "1.4" with items "1.5", "2.0"
        // and "1.10" gives "2.0".
        if (compareVersions(item.versionString, currentVersion) <= 0) continue;
        if (!newest || compareVersions(item.versionString, newest->versionString) > 0) newest = item;
    }
    return newest;
}

int TilioUpdaterController::compareVersions(const std::string& a, const std::string& b) {
    // A part too long for a number counts as the largest one.
    auto part = [](const std::string& text, std::size_t& position) -> long long {
        constexpr long long largest = std::numeric_limits<long long>::max();
        long long value = 0;
        while (position < text.size() && text[position] != '.') {
            // Non-digits are ignored, so "1.2b" reads as 1.2 and "beta" as 0.
            if (text[position] >= '0' && text[position] <= '9') {
                const int digit = text[position] - '0';
                // value > (largest - digit) / 10 is exactly when value * 10 + digit would
                // overflow, so the value sticks at the maximum instead.
                value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
            }
            ++position;
        }
        if (position < text.size()) ++position;
        return value;
    };
    std::size_t i = 0, j = 0;
    // A string that has run out yields 0 for each further part, so "1.0" equals "1" and "1.0.1" is
    // greater than "1".
    while (i < a.size() || j < b.size()) {
        const long long x = part(a, i), y = part(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace tilio
