/*
 * Emulates 'log show' over the files written by Logger. run parses the arguments into a Query and
 * rejects anything unsupported with exit code 64. It then computes a cut-off time from the clock
 * and the --last window. Each log file, highest rotation number first, goes to collect, which
 * filters lines by time, subsystem and level and rewrites them in compact form.
 */
#include "Platform/LogShowCommand.hpp"

#include "Platform/Date.hpp"

#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>

namespace tilio {

namespace {

// What run gathers from the arguments; info and debug entries are dropped unless their flag was
// given.
struct Query {
    double windowSeconds = 0;
    std::string subsystem;
    bool info = false;
    bool debug = false;
};

CommandOutput usage(const std::string& message) {
    return CommandOutput{64, "", "log: " + message + "\n"};
}

// Accepts a non-negative whole number followed by one unit letter: "5m" gives 300 seconds and
// "90s" gives 90, while a bare unit, a fraction or trailing junk is rejected.
std::optional<double> parseWindow(const std::string& text) {
    if (text.size() < 2) return std::nullopt;
    double unit = 0;
    switch (text.back()) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 86400; break;
        default: return std::nullopt;
    }
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size() - 1, value);
    // end must reach the unit letter, so "5xm" fails; from_chars accepts a minus sign, which the
    // value < 0 check rejects.
    if (error != std::errc() || end != text.data() + text.size() - 1 || value < 0) return std::nullopt;
    return static_cast<double>(value) * unit;
}

// subsystem == "name"
std::optional<std::string> parsePredicate(const std::string& text) {
    const std::string prefix = "subsystem == \"";
    if (text.size() < prefix.size() + 1 || text.compare(0, prefix.size(), prefix) != 0 || text.back() != '"')
        return std::nullopt;
    std::string name = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    if (name.find('"') != std::string::npos) return std::nullopt;
    return name;
}

// Two characters each so the columns line up; notice and any unknown level show as "Df".
std::string_view typeLetters(std::string_view level) {
    if (level == "debug") return "Db";
    if (level == "info") return "I ";
    if (level == "error") return "E ";
    if (level == "fault") return "F ";
    return "Df";
}

// Appends the matching entries of one file; false when it exists but cannot be read.
bool collect(const std::filesystem::path& file, const Query& query, double since, std::string& out) {
    std::error_code ec;
    // A missing file, such as a rotation that has not yet happened, counts as empty.
    if (!std::filesystem::exists(file, ec)) return true;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        // <time> <subsystem> <category> <level> <message>
        std::size_t a = line.find(' ');
        // Lines with fewer than three spaces cannot hold a time, subsystem, category and level, so
        // they are skipped; the message part may be absent.
        if (a == std::string::npos) continue;
        std::size_t b = line.find(' ', a + 1);
        if (b == std::string::npos) continue;
        std::size_t c = line.find(' ', b + 1);
        if (c == std::string::npos) continue;
        std::size_t d = line.find(' ', c + 1);
        std::string_view view(line);
        auto time = Date::parseIso8601WithMilliseconds(view.substr(0, a));
        if (!time || time->unixSeconds() < since) continue;
        if (view.substr(a + 1, b - a - 1) != query.subsystem) continue;
        std::string_view category = view.substr(b + 1, c - b - 1);
        std::string_view level = d == std::string::npos ? view.substr(c + 1) : view.substr(c + 1, d - c - 1);
        std::string_view message = d == std::string::npos ? std::string_view() : view.substr(d + 1);
        if (level == "debug" && !query.debug) continue;
        if (level == "info" && !query.info) continue;
        // Splits the timestamp Logger writes into its date (the first 10 characters) and its time
        // with milliseconds (the 12 characters after the separator).
        out.append(view.substr(0, 10));
        out.push_back(' ');
        out.append(view.substr(11, 12));
        out.push_back(' ');
        out.append(typeLetters(level));
        out.append(" [");
        out.append(query.subsystem);
        out.push_back(':');
        out.append(category);
        out.append("] ");
        out.append(message);
        out.push_back('\n');
    }
    // getline failing at end of file is not an error; only a bad stream is.
    return !in.bad();
}

}  // namespace

LogShowCommand::LogShowCommand(std::filesystem::path logFile, const Clock& clock, int rotatedFiles)
    : logFile_(std::move(logFile)), clock_(clock), rotatedFiles_(rotatedFiles) {}

Result<CommandOutput> LogShowCommand::run(const std::string& executable, const std::vector<std::string>& arguments) {
    if (executable != executablePath)
        return Result<CommandOutput>::failure("The command " + executable + " is not available.");
    if (arguments.empty() || arguments[0] != "show") return usage("only 'show' is supported");
    Query query;
    bool haveWindow = false, havePredicate = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Consumes the option's value by advancing i, so the loop does not treat it as an option;
        // returns null when the value is missing.
        auto next = [&]() -> const std::string* { return i + 1 < arguments.size() ? &arguments[++i] : nullptr; };
        if (argument == "--info") {
            query.info = true;
        } else if (argument == "--debug") {
            query.debug = true;
        } else if (argument == "--style") {
            const std::string* style = next();
            if (!style || *style != "compact") return usage("unsupported style");
        } else if (argument == "--last") {
            const std::string* value = next();
            auto window = value ? parseWindow(*value) : std::nullopt;
            if (!window) return usage("invalid --last value");
            // A repeated option keeps its last value.
            query.windowSeconds = *window;
            haveWindow = true;
        } else if (argument == "--predicate") {
            const std::string* value = next();
            auto subsystem = value ? parsePredicate(*value) : std::nullopt;
            if (!subsystem) return usage("unsupported predicate");
            query.subsystem = *subsystem;
            havePredicate = true;
        } else {
            return usage("unknown option " + argument);
        }
    }
    if (!haveWindow || !havePredicate) return usage("--last and --predicate are required");

    // Wall-clock seconds since the epoch, comparable with the parsed timestamps' unixSeconds.
    const double now = std::chrono::duration<double>(clock_.wallNow().time_since_epoch()).count();
    const double since = now - query.windowSeconds;
    CommandOutput result;
    // With the default of 3, reads logFile_.3, .2 and .1, then logFile_ itself, so the output runs
    // oldest first.
    for (int i = rotatedFiles_; i >= 0; --i) {
        auto file = i == 0 ? logFile_ : std::filesystem::path(logFile_.string() + "." + std::to_string(i));
        if (!collect(file, query, since, result.output)) {
            return CommandOutput{1, "", "log: cannot read " + file.string() + ": " + std::strerror(errno) + "\n"};
        }
    }
    return result;
}

}  // namespace tilio
