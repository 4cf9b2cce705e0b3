#pragma once

#include <thread>

#include "tracking/AXObserverManager.h"

namespace qv {

struct AXObserverManagerProbe {
    // Whether another thread could take the manager's lock at this moment.
    static bool lockIsFree(AXObserverManager& manager) {
        bool free = false;
        std::thread([&] {
            if (manager.lock_.try_lock()) {
                free = true;
                manager.lock_.unlock();
            }
        }).join();
        return free;
    }
};

}  // namespace qv
