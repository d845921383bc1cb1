/*
 * Builds, reads and strips the one environment entry that carries handed-back "NAME=value" entries
 * through the program's own start, then gives started processes an environment with those entries
 * put back. `carrier` writes the entry, and `carried` decodes it and checks it against a pid.
 * `takeCarrier` applies `carried` to `environ` on its first call and unsets the entry, keeping the
 * result in function-local state. `handedBack` and `forProcesses` read that state, which stays
 * empty until `takeCarrier` has run.
 */
#include "Platform/Processes/LaunchEnvironment.hpp"

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <utility>

#include "Platform/Text/Base64.hpp"

extern char** environ;

namespace tilio {

namespace {
std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// `done` turns every later `takeCarrier` call into a no-op; `entries` holds what the first call
// kept.
struct TakenCarrier {
    bool done = false;
    std::vector<std::string> entries;
};

TakenCarrier& takenCarrier() {
    static TakenCarrier state;
    return state;
}
}  // namespace

// "<pid>:" and the entries, each ended by a NUL, in Base64: an environment value holds any byte but NUL.
std::string LaunchEnvironment::carrier(pid_t pid, const std::vector<std::string>& entries) {
    std::string joined;
    // {"A=1","B=2"} joins to "A=1\0B=2\0": every entry ends in NUL, so a non-empty payload always
    // ends in one, which `carried` checks.
    for (const auto& entry : entries) joined.append(entry).push_back('\0');
    return std::string(carrierName) + "=" + std::to_string(pid) + ":" + Base64::encode(joined);
}

bool LaunchEnvironment::isCarrier(std::string_view entry) {
    // The name must be followed by "=", so an entry whose name only starts with the carrier's name
    // is not a carrier; the size test keeps the index in range.
    return entry.starts_with(carrierName) && entry.size() > carrierName.size() && entry[carrierName.size()] == '=';
}

std::vector<std::string> LaunchEnvironment::carried(const char* const* environment, pid_t pid) {
    std::string_view value;
    int carriers = 0;
    for (const char* const* entry = environment; *entry; ++entry)
        if (isCarrier(*entry)) {
            value = std::string_view(*entry).substr(carrierName.size() + 1);
            ++carriers;
        }
    // With no carrier or several, nothing is kept and no value is picked among them.
    if (carriers != 1) return {};
    const std::string writer = std::to_string(pid) + ":";
    // For pid 1234 the value must start with "1234:"; the colon keeps "12345:" from matching.
    if (!value.starts_with(writer)) return {};
    const auto joined = Base64::decode(value.substr(writer.size()));
    if (!joined || (!joined->empty() && joined->back() != '\0')) return {};
    std::vector<std::string> entries;
    std::set<std::string_view> names;
    for (std::string_view rest(*joined); !rest.empty();) {
        // The payload ends in NUL, so `find` always succeeds here and `remove_prefix` drops the
        // entry with its NUL.
        const std::string_view entry = rest.substr(0, rest.find('\0'));
        rest.remove_prefix(entry.size() + 1);
        const auto equals = entry.find('=');
        // "=x", "x" and a nested carrier each discard the whole carrier, not just that entry.
        if (equals == 0 || equals == std::string_view::npos || isCarrier(entry)) return {};
        // The views point into `*joined`, which outlives the loop; a repeated name also discards
        // everything.
        if (!names.insert(entry.substr(0, equals)).second) return {};
        entries.emplace_back(entry);
    }
    return entries;
}

std::vector<std::string> LaunchEnvironment::merged(const char* const* environment,
                                                   const std::vector<std::string>& handedBack) {
    std::vector<std::string> entries;
    std::set<std::string_view> names;
    for (const char* const* entry = environment; *entry; ++entry) {
        // Names the environment sets win: with "LANG=C" here and "LANG=de" handed back, the result
        // keeps "LANG=C".
        if (isCarrier(*entry)) continue;
        entries.emplace_back(*entry);
        names.insert(nameOf(*entry));
    }
    for (const auto& entry : handedBack)
        if (!names.contains(nameOf(entry))) entries.push_back(entry);
    return entries;
}

void LaunchEnvironment::takeCarrier() {
    TakenCarrier& state = takenCarrier();
    // `exchange` sets `done` and returns its old value, so only the first call goes on.
    if (std::exchange(state.done, true)) return;
    // `carried` copies the entries into strings before the variable is unset, so no started
    // process inherits the carrier.
    state.entries = carried(environ, ::getpid());
    ::unsetenv(std::string(carrierName).c_str());
}

const std::vector<std::string>& LaunchEnvironment::handedBack() { return takenCarrier().entries; }

// Built from `environ` at each call, so variables set after start show up too.
std::vector<std::string> LaunchEnvironment::forProcesses() { return merged(environ, handedBack()); }

}  // namespace tilio
