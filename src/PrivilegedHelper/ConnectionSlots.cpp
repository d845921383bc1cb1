/*
 * Keeps a table of admitted connections under one mutex, counts slots per user and in total, and
 * picks which connection gives way when a newcomer finds its user's share or the whole table full.
 * A connection moves from awaiting its request, to acting (markServing), to replying
 * (markReplying), and only awaiting or replying ones can be cut. Cutting marks the connection
 * closed, records its process as stuck and shuts its socket down, but keeps the entry until
 * release. Stuck processes sit in a bounded map ordered by when they were last marked.
 */
#include "PrivilegedHelper/ConnectionSlots.hpp"

#include <sys/socket.h>

#include <algorithm>

namespace tilio {

ConnectionSlots::Admission ConnectionSlots::admit(uid_t user, pid_t process, int fd) {
    std::lock_guard lock(mutex_);
    Admission admission;
    // Example with perUser 8 and total 32: a user holding 8 is at its share and cuts one of its
    // own; a user holding 3 while 32 are held cuts one from the largest holder.
    const bool atShare = countLocked(&user) >= limits_.perUser;
    if (atShare || countLocked(nullptr) >= limits_.total) {
        const bool arrivingStuck = stuck_.contains(process);
        auto victim = victimOf(atShare ? user : largestHolderLocked(), arrivingStuck);
        if (victim == connections_.end()) {
            admission.refusal = atShare ? "user " + std::to_string(user) + " has its " + std::to_string(limits_.perUser) +
                                              " connections"
                                        : "all " + std::to_string(limits_.total) + " connections are";
            admission.refusal += arrivingStuck ? " in use, and a process found stuck takes only the slot of another stuck one"
                                               : " serving requests";
            // A process that already holds a connection gets no more by waiting.
            admission.mayWait = !arrivingStuck && std::none_of(connections_.begin(), connections_.end(), [&](const auto& held) {
                return !held.second.closed && held.second.process == process;
            });
            return admission;
        }
        // The victim keeps its entry, now closed, so it stops counting toward the limits while its
        // thread still holds the descriptor.
        victim->second.closed = true;
        rememberStuckLocked(victim->second.process);
        ::shutdown(victim->second.fd, SHUT_RDWR);
    }
    // Ids start at 1 and only grow, so 0 never names a connection and map order matches admission
    // order.
    admission.id = nextId_++;
    connections_.emplace(admission.id, Connection{user, process, fd});
    return admission;
}

void ConnectionSlots::markServing(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    // An id already released is ignored here and in the other mark calls.
    if (auto found = connections_.find(id); found != connections_.end()) found->second.phase = Phase::acting;
}

void ConnectionSlots::markReplying(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    if (auto found = connections_.find(id); found != connections_.end()) found->second.phase = Phase::replying;
}

void ConnectionSlots::markStuck(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    if (auto found = connections_.find(id); found != connections_.end()) rememberStuckLocked(found->second.process);
}

bool ConnectionSlots::gaveWay(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    auto found = connections_.find(id);
    return found != connections_.end() && found->second.closed;
}

void ConnectionSlots::release(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    connections_.erase(id);
}

int ConnectionSlots::held() const {
    std::lock_guard lock(mutex_);
    return countLocked(nullptr);
}

int ConnectionSlots::heldBy(uid_t user) const {
    std::lock_guard lock(mutex_);
    return countLocked(&user);
}

// A connection that gave way no longer holds a slot, though its thread still winds down.
int ConnectionSlots::countLocked(const uid_t* user) const {
    int count = 0;
    for (const auto& [id, connection] : connections_)
        if (!connection.closed && (!user || connection.user == *user)) ++count;
    return count;
}

// Ties go to the user that reached the top count first in admission order; with no open connection
// the result is 0.
uid_t ConnectionSlots::largestHolderLocked() const {
    std::map<uid_t, int> counts;
    uid_t largest = 0;
    int most = -1;
    for (const auto& [id, connection] : connections_) {
        if (connection.closed) continue;
        if (int count = ++counts[connection.user]; count > most) {
            most = count;
            largest = connection.user;
        }
    }
    return largest;
}

// A stuck process only ever takes the slot of another stuck one, so that its
// connections keep coming back without cutting a genuine caller's.
// Stuck connections still bringing their request go before those whose reply waits, so that
// stuck processes replacing each other's newest connections leave a reply to cut for a genuine caller.
ConnectionSlots::Connections::iterator ConnectionSlots::victimOf(uid_t user, bool onlyStuck) {
    auto stuckReplying = connections_.end();
    auto oldest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        const auto& connection = it->second;
        // Connections being acted on, those of other users and ones already cut are never
        // candidates.
        if (connection.closed || connection.phase == Phase::acting || connection.user != user) continue;
        const bool awaiting = connection.phase == Phase::awaitingRequest;
        if (stuck_.contains(connection.process)) {
            // The first stuck connection still awaiting its request, which is its oldest by
            // admission order, wins at once.
            if (awaiting) return it;
            if (stuckReplying == connections_.end()) stuckReplying = it;
        } else if (!onlyStuck && awaiting && oldest == connections_.end()) {
            oldest = it;
        }
    }
    // A non-stuck connection whose reply waits is never chosen; end() means nothing may be cut.
    return stuckReplying != connections_.end() ? stuckReplying : oldest;
}

void ConnectionSlots::rememberStuckLocked(pid_t process) {
    // Marking a known process again makes it the newest; when the map passes 1024 entries, a
    // linear scan drops the one marked longest ago.
    stuck_[process] = nextStuck_++;
    if (stuck_.size() <= rememberedStuckProcesses) return;
    auto earliest = std::min_element(stuck_.begin(), stuck_.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
    stuck_.erase(earliest);
}

}  // namespace tilio
