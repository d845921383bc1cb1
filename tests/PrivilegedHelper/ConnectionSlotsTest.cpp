/*
 * Checks ConnectionSlots' admission rules under a total and a per-user limit. The cases cover
 * which held connection an arriving one displaces, when it is refused and whether it may wait, and
 * that a process marked stuck is remembered after its connection ends. Each held connection is a
 * real socket pair, so a displaced connection is seen both through gaveWay and through its helper
 * end being closed, as read from the caller end.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PrivilegedHelper/ConnectionSlots.hpp"

using namespace tilio;

namespace {
// One connection as the helper holds it, with the far end to see whether the helper closed it.
struct Peer {
    // Both ends stay -1 when socketpair fails.
    int helperEnd = -1;
    int callerEnd = -1;
    Peer() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            helperEnd = ends[0];
            callerEnd = ends[1];
        }
    }
    ~Peer() {
        ::close(helperEnd);
        ::close(callerEnd);
    }
    // With a zero timeout, a readable end whose read returns 0 is at end of file, meaning the
    // helper end was closed. Nothing readable, or a byte waiting, gives false.
    bool closedByHelper() const {
        pollfd entry{callerEnd, POLLIN, 0};
        char byte;
        return ::poll(&entry, 1, 0) == 1 && ::read(callerEnd, &byte, 1) == 0;
    }
};

struct Step {
    uid_t user;
    pid_t process;
    // stuck: let a connection go idle; replying: its reply waits to be taken;
    // stuckAndGone: a connection found stuck that has since ended.
    enum { idle, serving, replying, stuck, stuckReplying, stuckAndGone } state;
};
}  // namespace

// Slots of 2 per user, 4 in all. Each case fills them, then one more
// connection arrives: which held connection gives way, or why it is refused.
TEST(ConnectionSlots, ANewConnectionTakesTheSlotOfItsOwnUsersIdleOrStuckConnection) {
    struct Case {
        const char* name;
        std::vector<Step> held;
        Step arriving;
        // Refers to a connection's position in held, not to its process.
        int givesWay;  // index into held, -1: none
        std::string refusal;
        bool waits = false;  // refused only until a slot comes free
    };
    const std::vector<Case> cases = {
        {"another user finds room", {{1000, 10, Step::idle}, {1000, 11, Step::idle}}, {1001, 20, Step::idle}, -1, ""},
        {"at its share, the oldest idle gives way",
         {{1000, 10, Step::idle}, {1000, 11, Step::idle}, {1001, 20, Step::idle}},
         {1000, 12, Step::idle},
         0,
         ""},
        {"a stuck process gives way before an older idle one",
         {{1000, 10, Step::idle}, {1000, 11, Step::stuck}},
         {1000, 12, Step::idle},
         1,
         ""},
        {"a request being served is never cut",
         {{1000, 10, Step::serving}, {1000, 11, Step::idle}},
         {1000, 12, Step::idle},
         1,
         ""},
        {"all of its user's slots serving",
         {{1000, 10, Step::serving}, {1000, 11, Step::serving}},
         {1000, 12, Step::idle},
         -1,
         "user 1000 has its 2 connections serving requests",
         true},
        {"a process holding a connection does not wait for another",
         {{1000, 12, Step::serving}, {1000, 11, Step::serving}},
         {1000, 12, Step::idle},
         -1,
         "user 1000 has its 2 connections serving requests"},
        {"a reply being taken is never cut",
         {{1000, 10, Step::replying}, {1000, 11, Step::idle}},
         {1000, 12, Step::idle},
         1,
         ""},
        {"the unread reply of a stuck process gives way before an older idle one",
         {{1000, 10, Step::idle}, {1000, 11, Step::stuckReplying}},
         {1000, 12, Step::idle},
         1,
         ""},
        {"all of its user's slots acting or replying",
         {{1000, 10, Step::replying}, {1000, 11, Step::serving}},
         {1000, 12, Step::idle},
         -1,
         "user 1000 has its 2 connections serving requests",
         true},
        {"a stuck process's connection that has not brought its request goes before its unread reply",
         {{1000, 10, Step::stuckReplying}, {1000, 11, Step::stuck}},
         {1000, 12, Step::idle},
         1,
         ""},
        {"a stuck process takes only a stuck one's slot",
         {{1000, 12, Step::stuckAndGone}, {1000, 10, Step::idle}, {1000, 11, Step::stuck}},
         {1000, 12, Step::idle},
         2,
         ""},
        {"a stuck process takes no genuine caller's slot",
         {{1000, 12, Step::stuckAndGone}, {1000, 10, Step::idle}, {1000, 11, Step::replying}},
         {1000, 12, Step::idle},
         -1,
         "user 1000 has its 2 connections in use, and a process found stuck takes only the slot of another stuck one"},
        {"all slots taken: the user holding the most gives way",
         {{1000, 10, Step::idle}, {1001, 20, Step::idle}, {1001, 21, Step::serving}, {1002, 30, Step::idle}},
         {1003, 40, Step::idle},
         1,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionSlots slots({4, 2});
        // One peer per held connection plus one, last, for the arriving connection.
        std::vector<Peer> peers(c.held.size() + 1);
        std::vector<std::uint64_t> ids;
        for (std::size_t i = 0; i < c.held.size(); ++i) {
            const auto& step = c.held[i];
            auto admission = slots.admit(step.user, step.process, peers[i].helperEnd);
            ASSERT_NE(admission.id, 0u) << admission.refusal;
            // Every replying state is first marked serving, then replying, matching the order a
            // real request would take.
            if (step.state == Step::serving || step.state == Step::replying || step.state == Step::stuckReplying)
                slots.markServing(admission.id);
            if (step.state == Step::replying || step.state == Step::stuckReplying) slots.markReplying(admission.id);
            // Stuck marks come after the serving marks. stuckAndGone is then released, freeing its
            // slot while process 12 stays remembered as stuck, which is what the cases where
            // process 12 arrives depend on.
            if (step.state == Step::stuck || step.state == Step::stuckReplying || step.state == Step::stuckAndGone)
                slots.markStuck(admission.id);
            if (step.state == Step::stuckAndGone) slots.release(admission.id);
            // Ids of released connections are kept too, so gaveWay is checked for them and must be
            // false.
            ids.push_back(admission.id);
        }
        // In the last case, user 1001 holds two of the four slots, more than any other user. Its
        // idle connection, index 1, is closed for user 1003, while its serving one stays.
        auto arriving = slots.admit(c.arriving.user, c.arriving.process, peers.back().helperEnd);
        EXPECT_EQ(arriving.refusal, c.refusal);
        // An id of 0 means refusal, so it must appear exactly when a refusal text is expected.
        EXPECT_EQ(arriving.id != 0, c.refusal.empty());
        EXPECT_EQ(arriving.mayWait, c.waits);
        for (std::size_t i = 0; i < c.held.size(); ++i) {
            // Only the held connection at givesWay may be closed or reported as giving way; -1
            // matches none.
            EXPECT_EQ(peers[i].closedByHelper(), int(i) == c.givesWay) << "connection " << i;
            EXPECT_EQ(slots.gaveWay(ids[i]), int(i) == c.givesWay) << "connection " << i;
        }
        // Both limits must still hold after every case, whether the arriving connection was
        // admitted or refused.
        EXPECT_LE(slots.heldBy(c.arriving.user), 2);
        EXPECT_LE(slots.held(), 4);
    }
}

// One process that let a connection go idle is remembered while its other connections come and go.
TEST(ConnectionSlots, AProcessFoundStuckGivesWayFirstLater) {
    // 32 slots in all and 3 per user, so only the per-user limit comes into play here.
    ConnectionSlots slots({32, 3});
    Peer a, b, c, d, e;
    auto first = slots.admit(1000, 10, a.helperEnd);
    slots.markStuck(first.id);
    // The slot is freed, but process 10 stays marked as stuck.
    slots.release(first.id);
    slots.admit(1000, 11, b.helperEnd);  // the genuine program, oldest now
    slots.admit(1000, 10, c.helperEnd);
    slots.admit(1000, 12, d.helperEnd);
    // The fourth connection for user 1000 exceeds its 3. Process 10's new connection c gives way,
    // although b is older.
    slots.admit(1000, 13, e.helperEnd);
    EXPECT_FALSE(b.closedByHelper());
    EXPECT_TRUE(c.closedByHelper());
    EXPECT_EQ(slots.heldBy(1000), 3);
}
