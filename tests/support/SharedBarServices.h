#pragma once

#include "bar/BarManager.h"
#include "bar/MouseDisplayTracker.h"
#include "launcher/HotkeyManager.h"

namespace qv::testing {

// The shared services a bar manager is handed when it is made, for the life of one test.
struct SharedBarServices {
    SharedBarServices(Platform& platform, UserSettings& settings) {
        MouseDisplayTracker::setShared(MouseDisplayTracker::create(platform));
        HotkeyManager::setShared(HotkeyManager::create(platform, settings));
    }
    // As the composition root hands them to the bar; no pictures are taken.
    BarServices bar() const {
        return BarServices{MouseDisplayTracker::shared().shared_from_this(), HotkeyManager::shared(),
                           nullptr};
    }
    ~SharedBarServices() {
        HotkeyManager::setShared(nullptr);
        MouseDisplayTracker::setShared(nullptr);
    }
};

}  // namespace qv::testing
