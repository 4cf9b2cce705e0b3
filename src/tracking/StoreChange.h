#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "dispatch/Published.h"

namespace qv {

// What one batch of the window store's changes did, as its listeners are told.
struct StoreChange {
    // What became of one window in the batch; several may join.
    enum What : uint8_t {
        added = 1 << 0,
        removed = 1 << 1,
        retitled = 1 << 2,
        moved = 1 << 3,      // moved or resized
        minimized = 1 << 4,  // minimised or brought back
        desktopsChanged = 1 << 5,
    };
    std::map<uint32_t, uint8_t> windows;  // window id to what of it changed
    bool focus = false;
    // The desktops or the displays may have changed, and with them where every window is.
    bool desktops = false;
    // Anything may have changed (the whole store was replaced, or a caller cannot say): a listener
    // looks at everything again.
    bool anything = false;

    static StoreChange everything() {
        StoreChange change;
        change.anything = true;
        return change;
    }
    void note(uint32_t windowID, What what) { windows[windowID] |= what; }
    // Whether a window came, went or was carried: the desktops listed may have changed with it.
    bool crossesDesktops() const {
        for (const auto& [id, what] : windows) {
            if (what & (added | removed | desktopsChanged)) return true;
        }
        return false;
    }
};

// The store's changes as they are told: each listener subscribes itself, and listeners are called
// in the order they subscribed. Main thread only, like the store.
class StoreChangeSignal {
  public:
    using Handler = std::function<void(const StoreChange&)>;

    [[nodiscard]] Subscription subscribe(Handler handler) {
        auto listener = std::make_shared<Listener>(Listener{std::move(handler), true});
        listeners_->push_back(listener);
        std::weak_ptr<std::vector<std::shared_ptr<Listener>>> list = listeners_;
        std::weak_ptr<Listener> weak = listener;
        return Subscription([list, weak] {
            auto l = list.lock();
            auto s = weak.lock();
            if (!l || !s) return;
            s->active = false;
            std::erase(*l, s);
        });
    }
    void emit(const StoreChange& change) const {
        auto listeners = *listeners_;  // a listener may subscribe or cancel while it is told
        for (const auto& l : listeners) {
            if (l->active) l->handler(change);
        }
    }

  private:
    struct Listener {
        Handler handler;
        bool active;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Listener>>> listeners_ =
        std::make_shared<std::vector<std::shared_ptr<Listener>>>();
};

}  // namespace qv
