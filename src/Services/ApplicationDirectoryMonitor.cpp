/*
 * Implements the monitor with one non-blocking inotify descriptor that is read on the scheduler's
 * main queue, never by a thread of its own. The constructor turns each requested path into an
 * absolute, normalised Folder, arms all of them, and starts a chain of polls in which each poll
 * schedules the next. A poll reads every queued event; handle() decides whether any of them counts
 * as a change and re-arms folders that vanished or reappeared, and onChange then runs at most
 * once. The kernel returns one watch descriptor per watched folder, so several Folders can share a
 * wd; release() removes a kernel watch only when no Folder still refers to it.
 */
#include "Services/ApplicationDirectoryMonitor.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

namespace {

// Log category used for every message from this file.
constexpr const char* monitorLog = "ApplicationDirectoryMonitor";

// One mask for every watch: the kernel keeps one mask per folder, and a
// folder may be watched for its own entries and as the parent of another.
constexpr std::uint32_t watchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Changes to entries directly inside a watched folder; these count as changes only when the watch
// is on the target itself.
constexpr std::uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The watched folder itself is gone (deleted, moved away, its watch dropped, or its file system
// unmounted); the kernel reports IN_IGNORED and IN_UNMOUNT without their being in the mask.
constexpr std::uint32_t selfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// Uses stat, so a symbolic link to a folder counts as a folder.
bool isFolder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

struct ApplicationDirectoryMonitor::Impl {
    // One requested path. `wd` is the watch on the target, or on an ancestor while the target is
    // missing; -1 means nothing is watched for it.
    struct Folder {
        std::filesystem::path target;
        int wd = -1;
        bool watchingTarget = false;  // else waiting in an ancestor for `nextName`
        std::string nextName;
    };

    Scheduler& scheduler;
    std::function<void()> onChange;
    FileDescriptor inotify;
    std::vector<Folder> folders;
    CancelHandle nextPoll;

    Impl(Scheduler& s, std::function<void()> callback) : scheduler(s), onChange(std::move(callback)) {}

    // Checked before a watch is removed, because adding a watch to an already watched folder
    // returns the same wd.
    bool inUse(int wd) const {
        for (const auto& f : folders)
            if (f.wd == wd) return true;
        return false;
    }

    // The folder's own wd is cleared first so that inUse ignores this folder and finds only other
    // users of the watch.
    void release(Folder& folder) {
        int old = folder.wd;
        folder.wd = -1;
        if (old >= 0 && !inUse(old)) ::inotify_rm_watch(inotify.get(), old);
    }

    // Watches the folder itself when it exists, else its nearest existing
    // ancestor for the next component of its path.
    void arm(Folder& folder) {
        release(folder);
        // A pass repeats only when the next component appeared while the ancestor watch was being
        // added. Each repeat starts from a deeper existing ancestor, and the count is capped at 64
        // passes.
        for (int attempt = 0; attempt < 64; ++attempt) {
            if (isFolder(folder.target)) {
                folder.wd = ::inotify_add_watch(inotify.get(), folder.target.c_str(), watchMask);
                // If adding the watch fails, wd stays -1 and the folder is left unwatched.
                folder.watchingTarget = folder.wd >= 0;
                if (folder.wd < 0)
                    Logger::shared().notice(monitorLog, "Cannot watch " + folder.target.string() + ": " +
                                                             std::strerror(errno));
                return;
            }
            auto ancestor = folder.target.parent_path();
            while (!isFolder(ancestor) && ancestor.has_relative_path()) ancestor = ancestor.parent_path();
            int wd = ::inotify_add_watch(inotify.get(), ancestor.c_str(), watchMask);
            if (wd < 0) {
                Logger::shared().notice(monitorLog, "Cannot watch " + ancestor.string() + " for " +
                                                         folder.target.string() + ": " + std::strerror(errno));
                return;
            }
            folder.wd = wd;
            folder.watchingTarget = false;
            // The first component below the ancestor: for target /a/b/c watched through /a,
            // nextName is "b".
            folder.nextName = folder.target.lexically_relative(ancestor).begin()->string();
            // The next folder may have appeared before the watch was in place.
            if (!isFolder(ancestor / folder.nextName)) return;
            release(folder);
        }
    }

    void schedulePoll() {
        // The handle is kept so the destructor can cancel the pending poll.
        nextPoll = scheduler.postAfter(pollInterval, [this] { poll(); });
    }

    // Reads every queued event; true when a watched folder changed.
    bool drain() {
        // Aligned so the records can be read as inotify_event; one read may return many records.
        alignas(inotify_event) char buffer[16 * 1024];
        bool changed = false;
        for (;;) {
            ssize_t length = ::read(inotify.get(), buffer, sizeof buffer);
            // The descriptor is non-blocking, so an empty queue makes read fail at once, which
            // ends draining.
            if (length <= 0) break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // Each record is a fixed header followed by `len` bytes of padded name.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                changed |= handle(*event);
            }
        }
        return changed;
    }

    bool handle(const inotify_event& event) {
        // Events were lost, so every folder's state is unknown: all of them are re-armed and a
        // change is reported.
        if (event.mask & IN_Q_OVERFLOW) {
            for (auto& folder : folders) arm(folder);
            return true;
        }
        // Only events about entries inside the watched folder carry a name.
        const std::string name = event.len ? std::string(event.name) : std::string();
        bool changed = false;
        // Every folder is checked, not just the first match, since several folders may share this
        // wd.
        for (auto& folder : folders) {
            if (folder.wd != event.wd) continue;
            if (folder.watchingTarget) {
                if (event.mask & entryEvents) changed = true;
                if (event.mask & selfEvents) {
                    changed = true;
                    arm(folder);
                }
            } else if (((event.mask & (IN_CREATE | IN_MOVED_TO)) && name == folder.nextName) ||
                       (event.mask & selfEvents)) {
                arm(folder);
                // The folder is back: whatever it holds is new.
                if (folder.watchingTarget) changed = true;
            }
        }
        return changed;
    }

    void poll() {
        // The next poll is scheduled before the callback runs, so a callback that destroys the
        // monitor cancels it through the destructor.
        bool changed = drain();
        schedulePoll();
        if (changed) {
            // The callback may destroy the monitor: call a copy, and touch nothing afterwards.
            auto callback = onChange;
            if (callback) callback();
        }
    }
};

ApplicationDirectoryMonitor::ApplicationDirectoryMonitor(std::vector<std::filesystem::path> folders,
                                                         std::function<void()> onChange, Scheduler& scheduler)
    : impl_(std::make_unique<Impl>(scheduler, std::move(onChange))) {
    // With no folders there is no descriptor and no polling.
    if (folders.empty()) return;
    impl_->inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!impl_->inotify) {
        Logger::shared().error(monitorLog, std::string("Cannot watch application folders: ") + std::strerror(errno));
        return;
    }
    for (auto& path : folders) {
        Impl::Folder folder;
        // "apps/./sub/" relative to /home/u becomes "/home/u/apps/sub/", and the trailing slash is
        // dropped below.
        auto absolute = std::filesystem::absolute(path).lexically_normal();
        if (!absolute.has_filename()) absolute = absolute.parent_path();
        folder.target = absolute;
        impl_->folders.push_back(std::move(folder));
    }
    // Arming waits until the vector is complete, so the references it takes stay valid and inUse
    // sees every folder.
    for (auto& folder : impl_->folders) impl_->arm(folder);
    impl_->schedulePoll();
}

// Cancelling stops the pending poll, whose task captures `this`, from running after Impl is
// destroyed.
ApplicationDirectoryMonitor::~ApplicationDirectoryMonitor() { impl_->nextPoll.cancel(); }

}  // namespace tilio
