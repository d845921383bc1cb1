#pragma once

#include <functional>
#include <memory>

#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

// An update run on the next main-queue turn: requests made before it runs
// merge into one run, and a request made while it runs brings one more. A
// callback that asks for an update therefore never re-enters the update.
class CoalescedUpdate {
public:
    CoalescedUpdate(Scheduler& scheduler, std::function<void()> update)
        : scheduler_(scheduler), update_(std::move(update)) {}
    ~CoalescedUpdate() { *alive_ = false; }
    CoalescedUpdate(const CoalescedUpdate&) = delete;
    CoalescedUpdate& operator=(const CoalescedUpdate&) = delete;

    void request() {
        if (pending_) return;
        pending_ = true;
        std::weak_ptr<bool> alive = alive_;
        scheduler_.post([this, alive] {
            auto lock = alive.lock();
            if (!lock || !*lock) return;
            pending_ = false;
            if (update_) update_();
        });
    }
    bool isPending() const { return pending_; }

private:
    Scheduler& scheduler_;
    std::function<void()> update_;
    bool pending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilio
