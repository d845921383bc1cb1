/*
 * Keeps the Dock icon style in the settings and passes each applied style to one presenter
 * callback, which gMutex guards. apply stores the style before calling the presenter.
 */
#include "Platform/TilioDockIconPreference.hpp"

#include <mutex>

#include "Platform/UserDefaults.hpp"

namespace tilio {

namespace {
std::mutex gMutex;
std::function<void(TilioDockIcon)>& presenter() {
    static std::function<void(TilioDockIcon)> value;
    return value;
}
}  // namespace

TilioDockIcon TilioDockIconPreference::current(const UserDefaults& defaults) {
    // A missing value, or anything other than "minimal", reads as standard.
    return defaults.string(key).value_or("standard") == "minimal" ? TilioDockIcon::minimal : TilioDockIcon::standard;
}

TilioDockIcon TilioDockIconPreference::current() { return current(UserDefaults::standard()); }

void TilioDockIconPreference::apply(TilioDockIcon icon, UserDefaults& defaults) {
    defaults.set(key, std::string(rawValue(icon)));
    // The presenter is copied under the lock and called outside it, so a presenter may itself call
    // setPresenter or apply without deadlocking.
    std::function<void(TilioDockIcon)> show;
    {
        std::lock_guard lock(gMutex);
        show = presenter();
    }
    if (show) show(icon);
}

void TilioDockIconPreference::apply(TilioDockIcon icon) { apply(icon, UserDefaults::standard()); }

void TilioDockIconPreference::setPresenter(std::function<void(TilioDockIcon)> value) {
    std::lock_guard lock(gMutex);
    presenter() = std::move(value);
}

}  // namespace tilio
