#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace tilio {

// The helper's connection slots, counted per user across all of the user's
// processes. A user holds at most `perUser` of the `total` slots, so other
// users always find room. A connection that arrives when its user is at that
// share takes the slot of another of the user's connections: first one of a
// process found stuck (one that let a connection go idle or left a reply
// unread, and opens a new connection as soon as one is closed) that has not
// brought its request, then one of such a process that is waiting for its
// reply to be taken; otherwise the oldest that has not brought a request,
// unless the arriving process is itself stuck. A genuine caller sends its request as soon as it is accepted and
// reads its reply at once, so stuck processes keep taking each other's slots
// while it gets through. When every slot is taken, the user holding the most
// gives one up the same way. A request being acted on is never cut, nor a
// reply of a process not found stuck. Safe from several threads.
class ConnectionSlots {
public:
    struct Limits {
        int total = 32;
        int perUser = 8;
    };

    struct Admission {
        std::uint64_t id = 0;  // 0: refused
        std::string refusal;   // why, when refused
        // Refused only until one of its user's connections ends or its reply waits: the arriving
        // process was not found stuck and holds no other connection.
        bool mayWait = false;
    };

    explicit ConnectionSlots(Limits limits) : limits_(limits) {}

    // `fd` is shut down (never closed) when its connection must give way; it
    // stays open until `release` of the same id.
    Admission admit(uid_t user, pid_t process, int fd);
    // Its whole request arrived; it is being acted on.
    void markServing(std::uint64_t id);
    // Its reply is ready and waits for the caller to take it.
    void markReplying(std::uint64_t id);
    // It did not bring its request or take its reply in time: its process counts as stuck from now on.
    void markStuck(std::uint64_t id);
    // True once the connection had to give way to a newer one.
    bool gaveWay(std::uint64_t id) const;
    // Ends the connection's hold on its slot.
    void release(std::uint64_t id);

    int held() const;
    int heldBy(uid_t user) const;

    // Processes remembered as stuck, the oldest forgotten first.
    static constexpr std::size_t rememberedStuckProcesses = 1024;

private:
    enum class Phase { awaitingRequest, acting, replying };
    struct Connection {
        uid_t user;
        pid_t process;
        int fd;
        Phase phase = Phase::awaitingRequest;
        bool closed = false;
    };

    using Connections = std::map<std::uint64_t, Connection>;
    Connections::iterator victimOf(uid_t user, bool onlyStuck);
    int countLocked(const uid_t* user) const;
    uid_t largestHolderLocked() const;
    void rememberStuckLocked(pid_t process);

    Limits limits_;
    mutable std::mutex mutex_;
    Connections connections_;  // by admission order
    std::uint64_t nextId_ = 1;
    std::map<pid_t, std::uint64_t> stuck_;  // process, order in which it was found stuck
    std::uint64_t nextStuck_ = 1;
};

}  // namespace tilio
