/*
 * The tap's logic, shared by its own thread and the main thread. `start` gives the tap thread a
 * callback that holds only a weak reference, so once the object is gone every event passes
 * untouched. `handle` sorts events by type, and `handleKeyDown` decides which presses to swallow,
 * noting their codes so that one matching key-up is swallowed too. The session flag, trigger,
 * suspension and swallowed codes sit under one mutex. Events reach the main thread only through
 * `emit`'s queue.
 */
#include "switcher/WindowSwitcherKeyTap.h"

namespace qv {

// Either code commits and ends the session in handleKeyDown.
const std::set<int64_t>& WindowSwitcherKeyTap::returnKeyCodes() {
    static const std::set<int64_t> codes = {36, 76};
    return codes;
}

const std::map<int64_t, WindowSwitcherKeyTap::Direction>& WindowSwitcherKeyTap::arrowDirections() {
    static const std::map<int64_t, Direction> table = {
        {123, Direction::previous}, {124, Direction::next}, {126, Direction::up}, {125, Direction::down}};
    return table;
}

std::shared_ptr<WindowSwitcherKeyTap> WindowSwitcherKeyTap::create(Platform& platform) {
    return std::shared_ptr<WindowSwitcherKeyTap>(new WindowSwitcherKeyTap(platform));
}

WindowSwitcherKeyTap::WindowSwitcherKeyTap(Platform& platform)
    : mainQueue_(platform.runtime.mainQueue()),
      ownPID_(platform.system.currentProcessID()),
      tapThread_(platform.eventTaps, platform.runtime) {}

WindowSwitcherKeyTap::~WindowSwitcherKeyTap() {
    tapThread_.stop();
}

bool WindowSwitcherKeyTap::start() {
    EventTapThread::Spec spec{kThreadName, EventTapLocation::session, EventTapPlacement::headInsert,
                              EventTapOptions::defaultTap, kEventMask};
    // The thread's callback must not keep the tap alive; a dead tap lets every event through so
    // keys still reach applications.
    std::weak_ptr<WindowSwitcherKeyTap> weak = weak_from_this();
    return tapThread_.start(spec, [weak](CGEventType type, const CGEvent& event) -> std::optional<CGEvent> {
        auto self = weak.lock();
        if (!self) return event;
        return self->handle(type, event);
    });
}

void WindowSwitcherKeyTap::stop() {
    {
        std::lock_guard lock(lock_);
        sessionActive_ = false;
        swallowedKeyCodes_.clear();
    }
    tapThread_.stop();
}

void WindowSwitcherKeyTap::setTrigger(int64_t keyCode, CGEventFlags flags) {
    std::lock_guard lock(lock_);
    triggerKeyCode_ = keyCode;
    // Masking drops Shift and the rest, so Shift plus the trigger still matches, and handleKeyDown
    // reads Shift from the unmasked flags as going backwards.
    triggerFlags_ = flags & kTriggerFlagsMask;
    sessionActive_ = false;
}

CGEventFlags WindowSwitcherKeyTap::triggerFlags() {
    std::lock_guard lock(lock_);
    return triggerFlags_;
}

int64_t WindowSwitcherKeyTap::triggerKeyCode() {
    std::lock_guard lock(lock_);
    return triggerKeyCode_;
}

void WindowSwitcherKeyTap::endSession() {
    std::lock_guard lock(lock_);
    sessionActive_ = false;
}

bool WindowSwitcherKeyTap::isSessionActive() {
    std::lock_guard lock(lock_);
    return sessionActive_;
}

void WindowSwitcherKeyTap::setSuspended(bool suspended) {
    std::lock_guard lock(lock_);
    isSuspended_ = suspended;
    if (suspended) sessionActive_ = false;
}

bool WindowSwitcherKeyTap::letKeyUpPass(int64_t keyCode) {
    std::lock_guard lock(lock_);
    // Erasing means the later key-up misses in handle's key-up branch and passes.
    return swallowedKeyCodes_.erase(keyCode) > 0;
}

bool WindowSwitcherKeyTap::isOwnEvent(const CGEvent& event) const {
    return event.integerValueField(CGEventField::eventSourceUnixProcessID) == ownPID_;
}

std::optional<CGEvent> WindowSwitcherKeyTap::handle(CGEventType type, const CGEvent& event) {
    // What we post ourselves (a trigger handed on to the frontmost application) is not the user's.
    if ((type == eventtype::kKeyDown || type == eventtype::kKeyUp) && isOwnEvent(event)) return event;
    switch (type) {
        case eventtype::kKeyDown:
            return handleKeyDown(event);
        case eventtype::kKeyUp: {
            const int64_t keyCode = event.integerValueField(CGEventField::keyboardEventKeycode);
            std::lock_guard lock(lock_);
            // Each swallowed press swallows one key-up, so no application sees a key-up without
            // its key-down.
            if (swallowedKeyCodes_.erase(keyCode)) return std::nullopt;
            return event;
        }
        case eventtype::kFlagsChanged: {
            bool released = false;
            {
                std::lock_guard lock(lock_);
                // Any trigger modifier missing from the new flags counts as released. With Option
                // as trigger, flags going to none give Option & ~0 ≠ 0, so the session commits
                // once. The flags event itself still passes.
                if (sessionActive_ && (triggerFlags_ & ~event.flags) != 0) {
                    sessionActive_ = false;
                    released = true;
                }
            }
            if (released) emit(Event::commit());
            return event;
        }
        case eventtype::kTapDisabledByTimeout:
        case eventtype::kTapDisabledByUserInput:
            // The system turned the tap off; without re-enabling, no further key would be seen.
            tapThread_.enableAgain();
            return event;
        default:
            return event;
    }
}

std::optional<CGEvent> WindowSwitcherKeyTap::handleKeyDown(const CGEvent& event) {
    const int64_t keyCode = event.integerValueField(CGEventField::keyboardEventKeycode);
    const bool isRepeat = event.integerValueField(CGEventField::keyboardEventAutorepeat) != 0;
    std::lock_guard lock(lock_);
    if (isSuspended_) return event;
    // Every press and repeat of the trigger is a tab, in a session or not.
    if (keyCode == triggerKeyCode_ && (event.flags & kTriggerFlagsMask) == triggerFlags_) {
        sessionActive_ = true;
        swallowedKeyCodes_.insert(keyCode);
        emit(Event::tab((event.flags & eventflags::kShift) != 0, isRepeat));
        return std::nullopt;
    }
    // Outside a session only the trigger is taken.
    if (!sessionActive_) return event;
    if (keyCode == kEscapeKeyCode) {
        sessionActive_ = false;
        swallowedKeyCodes_.insert(keyCode);
        emit(Event::cancel());
        return std::nullopt;
    }
    if (returnKeyCodes().contains(keyCode)) {
        sessionActive_ = false;
        swallowedKeyCodes_.insert(keyCode);
        emit(Event::commit());
        return std::nullopt;
    }
    // Arrows move the selection but keep the session running, unlike Escape and Return.
    if (auto arrow = arrowDirections().find(keyCode); arrow != arrowDirections().end()) {
        swallowedKeyCodes_.insert(keyCode);
        emit(Event::move(arrow->second));
        return std::nullopt;
    }
    return event;
}

// Only enqueues: the lock may be held here, and nothing waits for the main thread.
void WindowSwitcherKeyTap::emit(Event event) {
    // The handler is read on the main thread, where it was set; events queued after the tap is
    // destroyed are dropped.
    mainQueue_->async([weak = weak_from_this(), event] {
        auto self = weak.lock();
        if (self && self->onEvent) self->onEvent(event);
    });
}

}  // namespace qv
