/*
 * Checks paths sent to the privileged helper, then moves an application bundle into the user's
 * Trash or deletes one item of user data. Each path is first turned into a StandardForm: the
 * lexically normalized path split into a resolved parent folder and a final name. That form is
 * checked against the resolved applications root or home folder. The file work then goes through a
 * descriptor of the opened parent and the name inside it, with no-follow checks on the name.
 */
#include "PrivilegedHelper/ApplicationMover.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Platform/Files/DescriptorPath.hpp"
#include "Platform/Files/FileRemover.hpp"
#include "Platform/Files/HomeTrash.hpp"
#include "Shared/ProtectedHomeFolders.hpp"

namespace tilio {

namespace {
// This is a plain prefix test; callers add a trailing slash so that "/home/u2" does not count as
// inside "/home/u".
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string realFolder(const std::filesystem::path& folder) {
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved)) return resolved;
    // A folder that cannot be resolved, such as a missing one, is kept in lexically normal form.
    return folder.lexically_normal().string();
}

// Besides the folders no uninstall deletes, nothing inside the user's keys
// and secrets or inside the Trash goes, even though some lie in allowed folders.
bool isInsideSecretsOrTrash(std::string_view relative) {
    static constexpr std::string_view trees[] = {
        ".ssh", ".gnupg", ".pki", ".Trash", ".local/share/Trash", ".local/share/keyrings",
    };
    // Each tree gets a trailing slash, so only paths below it match, and ".sshfoo" is not caught.
    for (auto tree : trees)
        if (startsWith(relative, std::string(tree) + "/")) return true;
    return false;
}

HelperError changedOrMissing(int error, const char* missingText) {
    // ENOENT becomes a rejection with the caller's text. A loop or a non-directory in the path is
    // reported as the path having changed, and any other error keeps its system message.
    if (error == ENOENT) return HelperError::rejected(missingText);
    if (error == ELOOP || error == ENOTDIR) return HelperError::fileSystem(HelperError::pathChanged, error);
    return HelperError::fileSystem(DescriptorPath::message(error), error);
}
}  // namespace

const std::vector<std::string_view>& ApplicationMover::allowedDataLocations() {
    // Each entry is appended to the home folder and ends in a slash, so only items inside these
    // folders match, never the folders themselves.
    static const std::vector<std::string_view> locations = {
        "/Library/Application Scripts/", "/Library/Application Support/", "/Library/Autosave Information/",
        "/Library/Caches/",              "/Library/Containers/",          "/Library/Cookies/",
        "/Library/Group Containers/",    "/Library/HTTPStorages/",        "/Library/LaunchAgents/",
        "/Library/Logs/",                "/Library/Preferences/",         "/Library/Saved Application State/",
        "/Library/SyncedPreferences/",   "/Library/WebKit/",              "/.cache/",
        "/.config/",                     "/.local/share/",
    };
    return locations;
}

ApplicationMover::ApplicationMover(ConsoleUser user, std::filesystem::path applicationsRoot)
    : user_(std::move(user)), home_(realFolder(user_.home)), applicationsRoot_(realFolder(applicationsRoot)) {}

std::optional<ApplicationMover::StandardForm> ApplicationMover::standardForm(std::string_view text) {
    // Only absolute paths are taken, and none with a NUL, since the C calls below would stop at
    // it.
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos) return std::nullopt;
    // Example: "/home/u/../../etc/x" normalizes to "/etc/x" before any check, so ".." cannot climb
    // out of an allowed folder.
    auto normal = std::filesystem::path(text).lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();  // a trailing slash
    if (normal == normal.root_path()) return std::nullopt;
    StandardForm form;
    form.name = normal.filename().string();
    char resolved[PATH_MAX];
    // Only the parent is resolved. The name is kept as given, so a final symbolic link is judged
    // and handled as the link itself.
    if (::realpath(normal.parent_path().c_str(), resolved)) {
        form.parent = resolved;
    } else {
        form.parent = normal.parent_path();
        form.parentFound = false;
        form.parentError = errno;
    }
    return form;
}

std::optional<HelperError> ApplicationMover::validateApplicationSource(const StandardForm& form) const {
    const std::string path = form.path().string();
    if (!startsWith(path, applicationsRoot_ + "/")) return HelperError::rejected(HelperError::notInApplications);
    if (form.path().extension() != ".app") return HelperError::rejected(HelperError::notAnApplication);
    struct stat info {};
    // lstat does not follow links, so a link named like a bundle fails as missing.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return HelperError::rejected(HelperError::bundleMissing);
    if (::lstat((path + "/Contents").c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return HelperError::rejected(HelperError::notAnApplication);
    return std::nullopt;
}

std::optional<HelperError> ApplicationMover::validateUserData(const StandardForm& form) const {
    const std::string path = form.path().string();
    if (!startsWith(path, home_ + "/")) return HelperError::rejected(HelperError::outsideHome);
    if (ProtectedHomeFolders::contains(home_, form.path()) ||
        isInsideSecretsOrTrash(std::string_view(path).substr(home_.size() + 1)))
        return HelperError::rejected(HelperError::outsideCleanupScope);
    for (auto location : allowedDataLocations())
        if (startsWith(path, home_ + std::string(location))) return std::nullopt;
    // Besides the allowed locations, any dot-named item directly in the home folder may go, such
    // as "/home/u/.foo".
    if (form.parent == home_ && startsWith(form.name, ".")) return std::nullopt;
    return HelperError::rejected(HelperError::outsideCleanupScope);
}

Result<std::filesystem::path, HelperError> ApplicationMover::moveApplicationToTrash(const std::string& appPath) const {
    auto form = standardForm(appPath);
    if (!form) return HelperError::rejected(HelperError::notInApplications);
    if (auto rejection = validateApplicationSource(*form)) return *rejection;

    auto parent = DescriptorPath::openDirectory(form->parent);
    if (!parent) return changedOrMissing(parent.error(), HelperError::bundleMissing);
    struct stat info {};
    // The bundle is checked again through the opened parent, so the move acts on what this
    // descriptor sees rather than on the path resolved anew.
    if (::fstatat(parent->get(), form->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
        return HelperError::rejected(HelperError::bundleMissing);

    // The Trash is .local/share/Trash under the home folder, created with the user's uid and gid
    // as owner.
    HomeTrash trash(home_, ".local/share/Trash", HomeTrash::Options{HomeTrash::Owner{user_.uid, user_.gid}, nullptr});
    auto moved = trash.moveToTrashAt(parent->get(), form->name, form->path());
    if (!moved) return HelperError::fileSystem(moved.error().message, moved.error().code);
    return std::move(*moved);
}

std::optional<HelperError> ApplicationMover::removeUserDataItem(const std::string& path) const {
    auto form = standardForm(path);
    if (!form) return HelperError::rejected(HelperError::outsideHome);
    if (auto rejection = validateUserData(*form)) return rejection;
    if (!form->parentFound) {
        // Only an item whose folder does not exist is already gone.
        if (form->parentError == ENOENT || form->parentError == ENOTDIR) return std::nullopt;
        return HelperError::fileSystem(DescriptorPath::message(form->parentError), form->parentError);
    }

    auto parent = DescriptorPath::openDirectory(form->parent);
    if (!parent) {
        if (parent.error() == ENOENT) return std::nullopt;
        return changedOrMissing(parent.error(), HelperError::pathChanged);
    }
    struct stat info {};
    if (::fstatat(parent->get(), form->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name no longer in the folder also counts as success; this check does not follow a
        // final link.
        if (errno == ENOENT) return std::nullopt;
        return HelperError::fileSystem(DescriptorPath::message(errno), errno);
    }
    auto report = FileRemover::removeAt(parent->get(), form->name, form->path());
    if (!report.removed()) {
        // Only the first failure of the removal is reported, prefixed with the failing path.
        const auto& failure = report.failures.front();
        return HelperError::fileSystem(failure.path.string() + ": " + failure.message, failure.code);
    }
    return std::nullopt;
}

}  // namespace tilio
