#include "Platform/Processes/ToolMessageLog.hpp"

#include <cstdlib>
#include <vector>

#include "Platform/Logger.hpp"
#include "Platform/Text/TextServices.hpp"

namespace tilio {

namespace {

constexpr const char* processesLog = "Processes";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// The folders whose entries are named anew at every run.
std::vector<std::string> temporaryFolders() {
    std::vector<std::string> folders{"/tmp", "/var/tmp"};
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        if (!value || value[0] != '/') continue;
        std::string folder(value);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // The root would make every path a temporary one.
        if (folder != "/") folders.push_back(std::move(folder));
    }
    return folders;
}

// True when a path in `word` ("'/tmp/x':", "file:///tmp/x") starts with one of `folders` and goes into it.
bool namesATemporary(std::string_view word, const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        for (auto at = word.find(folder); at != std::string_view::npos; at = word.find(folder, at + 1)) {
            const auto end = at + folder.size();
            if ((at == 0 || !isNameCharacter(word[at - 1])) && end < word.size() && word[end] == '/') return true;
        }
    }
    return false;
}

// The words of `said`, each one that holds a digit (a pid, a time, a hex address) or a temporary
// name as one "#".
std::string folded(std::string_view said) {
    const auto folders = temporaryFolders();
    std::string key;
    std::size_t start = 0;
    for (;;) {
        while (start < said.size() && isBlank(said[start])) ++start;
        if (start == said.size()) break;
        std::size_t end = start;
        while (end < said.size() && !isBlank(said[end])) ++end;
        const auto word = said.substr(start, end - start);
        if (!key.empty()) key += ' ';
        const bool varies =
            word.find_first_of("0123456789") != std::string_view::npos || namesATemporary(word, folders);
        key += varies ? std::string_view("#") : word;
        start = end;
    }
    return key;
}

}  // namespace

ToolMessageLog& ToolMessageLog::shared() {
    // Never destroyed: a runner may still log from another thread while the program exits.
    static auto* record = new ToolMessageLog;
    return *record;
}

bool ToolMessageLog::logErrorOutput(const std::string& program, std::string_view errorOutput) {
    const std::string said = quoted(errorOutput);
    if (said.empty()) return false;
    std::string key = program + '\n' + folded(said);
    // Logged under the lock, so that nothing follows the line that says no more is logged.
    std::lock_guard lock(mutex_);
    if (full_ || keys_.contains(key)) return false;
    if (keys_.size() == maxMessages) {
        full_ = true;
        keys_.clear();
        Logger::shared().notice(processesLog, "Tools wrote more than " + std::to_string(maxMessages) +
                                                  " different messages on standard error: further messages of "
                                                  "tools are not logged");
        return false;
    }
    keys_.insert(std::move(key));
    Logger::shared().error(processesLog, "The command " + program + " wrote on standard error: " + said);
    return true;
}

std::string ToolMessageLog::quoted(std::string_view text) {
    // Blanks around it first, however many: the window below would hold nothing else.
    const auto first = text.find_first_not_of(" \t\n\r\v\f");
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(" \t\n\r\v\f") + 1 - first);
    // Trimming a long text only needs its start, and a little more to see where its blanks end.
    const bool longer = text.size() > maxQuotedBytes + 64;
    std::string said = TextServices::trimmed(longer ? text.substr(0, maxQuotedBytes + 64) : text);
    if (said.size() <= maxQuotedBytes && !longer) return said;
    if (said.size() <= maxQuotedBytes) return said + "…";
    std::size_t cut = maxQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(said[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return said.substr(0, cut) + "…";
}

}  // namespace tilio
