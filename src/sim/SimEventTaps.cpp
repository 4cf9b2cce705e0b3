/*
 * Simulates the system's event stream. Taps live in a chain guarded by one mutex. Each routed
 * event becomes a Flight that copies the chain, then hops from tap to tap on each tap's run loop
 * through advance, until the chain ends or an active tap swallows the event. What is left reaches
 * finish on the main queue. finish picks a key's receiver, delivers through the given Delivery or
 * by type into SimWindowing, and records what other applications received, queueing it while they
 * hang. inFlight_ counts unfinished flights, so input is delivered directly only when none is
 * pending, which keeps events in order.
 */
#include "sim/SimEventTaps.h"

#include <algorithm>

#include "sim/SimAccessibility.h"
#include "sim/SimCarbon.h"
#include "sim/SimDesktop.h"
#include "sim/SimWindowing.h"

namespace qv {

// A tap's state, shared by the chain and the flights that copied it. advance skips a tap that is
// gone or marked invalid.
class SimTap : public EventTap {
  public:
    // Taken from nextTapID_, which starts at 1; disableTap finds taps by it.
    uint64_t id = 0;
    EventTapLocation location = EventTapLocation::session;
    EventTapPlacement placement = EventTapPlacement::headInsert;
    EventTapOptions options = EventTapOptions::defaultTap;
    CGEventMask mask = 0;
    EventTapCallback callback;
    // Guarded by the taps' mutex.
    bool enabled = false;
    // Set once, by invalidate; from then on tapEnable leaves enabled alone.
    bool invalid = false;
    // Weak: once the run loop is gone, routing passes the tap over and taps() lists it with no
    // label.
    std::weak_ptr<RunLoop> runLoop;
    std::string runLoopLabel;
};

// One event's passage through the taps: the event as the taps have changed it so far, the step
// that delivers it, and where the walk stands.
struct SimEventTaps::Flight {
    CGEvent event;
    Delivery deliver;
    std::vector<std::weak_ptr<SimTap>> taps;  // the chain as it was when the event entered
    // Index of the next tap to offer the event to. advance increments it before handing the event
    // over, so a resumed flight carries on after that tap.
    size_t next = 0;
};

// An event handed to an active tap's run loop. A run loop that stops before it gets to the block
// drops it unrun: the event then goes on as if the tap had let it through.
struct SimTapHop {
    SimTapHop(std::weak_ptr<bool> alive, SimEventTaps* owner, std::shared_ptr<SimEventTaps::Flight> flight)
        : alive(std::move(alive)), owner(owner), flight(std::move(flight)) {}
    // Not copyable: each copy's destructor would resume the same flight again.
    SimTapHop(const SimTapHop&) = delete;
    SimTapHop& operator=(const SimTapHop&) = delete;
    // Expires when the SimEventTaps is destroyed, so owner is never used after that.
    std::weak_ptr<bool> alive;
    SimEventTaps* owner;
    std::shared_ptr<SimEventTaps::Flight> flight;
    // Runs when the last copy of the run-loop block is destroyed. If the block ran, it already
    // took the flight and this does nothing. If the run loop dropped the block unrun, the walk
    // goes on with the next tap. Once the owner is destroyed, nothing happens.
    ~SimTapHop() {
        if (flight && !alive.expired()) owner->advance(std::move(flight));
    }
};

namespace {

// Arrow and navigation keys carry the fn and keypad flags in their own events, held or not.
CGEventFlags keyOwnFlags(uint16_t keyCode) {
    // The first group of codes gets both flags and the second only the fn flag; any other key adds
    // none. keyEvent ORs this into every key event, so these flags appear even with no modifier
    // held.
    switch (keyCode) {
        case 123:
        case 124:
        case 125:
        case 126:
            return eventflags::kSecondaryFn | eventflags::kNumericPad;
        case 115:
        case 116:
        case 117:
        case 119:
        case 121:
            return eventflags::kSecondaryFn;
        default:
            return 0;
    }
}

// The arguments CGEventPost is logged with: tap location, type, key code, flags, then the
// location's x and y.
Value eventArgs(EventTapLocation tap, const CGEvent& e) {
    return Value::array(
        {Value::number(static_cast<int>(tap)), Value::number(NumberObject::ofUnsigned(e.type)),
         Value::number(static_cast<long long>(e.keyCode)), Value::number(NumberObject::ofUnsigned(e.flags)),
         Value::number(e.location.x), Value::number(e.location.y)});
}

}  // namespace

SimEventTaps::SimEventTaps(SimDesktop& sim) : sim_(sim) {}

// Expiring alive_ makes every pending SimTapHop and main-queue block that holds a weak copy return
// without touching this object.
SimEventTaps::~SimEventTaps() {
    *alive_ = false;
    alive_.reset();
}

// Finds a tap by address among the chain, with mutex_ held by the caller. An invalidated tap has
// left the chain, so every operation on it finds nothing and does nothing.
std::shared_ptr<SimTap> SimEventTaps::tapOf(EventTap& tap) const {
    for (const auto& t : chain_) {
        if (t.get() == &tap) return t;
    }
    return nullptr;
}

// --- Taps ---

EventTapRef SimEventTaps::tapCreate(EventTapLocation location, EventTapPlacement placement,
                                    EventTapOptions options, CGEventMask mask, EventTapCallback callback) {
    // Logged before the checks, so refused creations show in the log too.
    sim_.record("CGEventTapCreate", Value::array({Value::number(static_cast<int>(location)),
                                                  Value::number(static_cast<int>(placement)),
                                                  Value::number(static_cast<int>(options)),
                                                  Value::number(NumberObject::ofUnsigned(mask))}));
    std::lock_guard lock(mutex_);
    // A refused or callback-less request gets null and uses up no id.
    if (creationRefused_ || !callback) return nullptr;
    auto tap = std::make_shared<SimTap>();
    tap->id = nextTapID_++;
    tap->location = location;
    tap->placement = placement;
    tap->options = options;
    tap->mask = mask;
    tap->callback = std::move(callback);
    tap->enabled = true;  // a new tap is enabled, though nothing reaches it before its source runs
    // A head tap goes in front of every tap already there, so the newest head tap sees events
    // first. Any other placement goes behind all of them.
    if (placement == EventTapPlacement::headInsert) {
        chain_.insert(chain_.begin(), tap);
    } else {
        chain_.push_back(tap);
    }
    // Counts only successful creations; invalidating a tap does not lower it.
    ++createdCount_;
    return tap;
}

void SimEventTaps::tapEnable(EventTap& tap, bool enable) {
    std::lock_guard lock(mutex_);
    // An invalidated tap is out of the chain, so it stays disabled whatever is asked.
    if (auto t = tapOf(tap); t && !t->invalid) t->enabled = enable;
}

bool SimEventTaps::tapIsEnabled(EventTap& tap) {
    std::lock_guard lock(mutex_);
    auto t = tapOf(tap);
    return t && t->enabled;
}

// Takes the tap out of the chain so later flights never meet it; flights already under way skip it
// through invalid. If addToRunLoop is stalled setting up this tap, the stall's semaphore is
// signalled outside the lock, so that set-up ends at once and then fails.
void SimEventTaps::invalidate(EventTap& tap) {
    sim_.record("CFMachPortInvalidate");
    std::shared_ptr<Semaphore> stalled;
    {
        std::lock_guard lock(mutex_);
        auto t = tapOf(tap);
        if (!t) return;
        t->invalid = true;
        t->enabled = false;
        std::erase(chain_, t);
        if (stalledTap_ == t) stalled = stall_;
    }
    if (stalled) stalled->signal();
}

bool SimEventTaps::addToRunLoop(EventTap& tap, const std::shared_ptr<RunLoop>& runLoop) {
    // With a null run loop the call is logged with an empty label and fails.
    sim_.record("CFRunLoopAddSource", Value::string(runLoop ? runLoop->label() : ""));
    std::shared_ptr<Semaphore> stall;
    Seconds stallFor = 0;
    {
        std::lock_guard lock(mutex_);
        auto t = tapOf(tap);
        if (!t || !runLoop || runLoopSourceFails_) return false;
        // A pending stall (stallNextSetUp) is used up by the first set-up that gets here. Its
        // semaphore is kept with the tap so that invalidate can release it early.
        if (pendingStall_) {
            stallFor = *std::exchange(pendingStall_, std::nullopt);
            stall_ = stall = sim_.runtime().makeSemaphore(0);
            stalledTap_ = t;
        }
    }
    if (stall) {
        WaitingFor waiting("the event tap's set-up");
        // Waits without mutex_, so invalidate can take the lock and signal. The wait ends after
        // stallFor seconds or at the signal, whichever comes first.
        stall->wait(stallFor);
        std::lock_guard lock(mutex_);
        stall_.reset();
        stalledTap_.reset();
    }
    // Looks the tap up again, because it may have been invalidated while the set-up hung.
    std::lock_guard lock(mutex_);
    auto t = tapOf(tap);
    if (!t) return false;  // invalidated while the set-up hung
    t->runLoop = runLoop;
    t->runLoopLabel = runLoop->label();
    return true;
}

// The state ID is ignored: this is always the modifiers last passed to userFlagsChanged.
CGEventFlags SimEventTaps::eventSourceFlagsState(EventSourceStateID) {
    std::lock_guard lock(mutex_);
    return heldFlags_;
}

// A key is held from its first key-down to its key-up, as routeInput tracks them. Posted events
// never change this.
bool SimEventTaps::eventSourceKeyState(EventSourceStateID, uint16_t keyCode) {
    std::lock_guard lock(mutex_);
    return heldKeys_.contains(keyCode);
}

// --- Synthesised events ---

std::optional<CGEvent> SimEventTaps::create() {
    std::lock_guard lock(mutex_);
    if (eventCreationFails_) return std::nullopt;
    CGEvent e;
    // The pointer location is turned from AppKit space into window-server space by flipping it
    // against the primary display's height.
    e.location = flipVertically(sim_.windowing().pointerLocation(), sim_.primaryHeight());
    return e;
}

std::optional<CGEvent> SimEventTaps::createKeyboardEvent(uint16_t keyCode, bool keyDown) {
    std::lock_guard lock(mutex_);
    if (eventCreationFails_ || keyboardEventCreationFails_) return std::nullopt;
    CGEvent e;
    e.type = keyDown ? eventtype::kKeyDown : eventtype::kKeyUp;
    e.keyCode = keyCode;
    e.location = flipVertically(sim_.windowing().pointerLocation(), sim_.primaryHeight());
    return e;
}

// Keeps the given location as it is. setKeyboardEventCreationFails does not stop it.
std::optional<CGEvent> SimEventTaps::createMouseEvent(CGEventType type, Point location,
                                                      CGMouseButton button) {
    std::lock_guard lock(mutex_);
    if (eventCreationFails_) return std::nullopt;
    CGEvent e;
    e.type = type;
    e.location = location;
    e.mouseButton = static_cast<int64_t>(button);
    return e;
}

// Stamps our pid as the source, which deliverByType checks. mayDeliverNow is false, so a posted
// event always passes advance and reaches finish on the main queue, even when no tap wants it. It
// never touches heldKeys_.
void SimEventTaps::post(EventTapLocation tap, const CGEvent& event) {
    sim_.record("CGEventPost", eventArgs(tap, event));
    CGEvent posted = event;
    posted.sourcePID = sim_.ownPID();
    route(posted, nullptr, false);
}

// --- Switches ---

void SimEventTaps::setCreationRefused(bool refused) {
    std::lock_guard lock(mutex_);
    creationRefused_ = refused;
}

void SimEventTaps::setRunLoopSourceFails(bool fails) {
    std::lock_guard lock(mutex_);
    runLoopSourceFails_ = fails;
}

void SimEventTaps::stallNextSetUp(Seconds duration) {
    std::lock_guard lock(mutex_);
    pendingStall_ = duration;
}

void SimEventTaps::setEventCreationFails(bool fails) {
    std::lock_guard lock(mutex_);
    eventCreationFails_ = fails;
}

void SimEventTaps::setKeyboardEventCreationFails(bool fails) {
    std::lock_guard lock(mutex_);
    keyboardEventCreationFails_ = fails;
}

void SimEventTaps::dropNextFlagsChange() {
    std::lock_guard lock(mutex_);
    dropNextFlags_ = true;
}

// Unknown ids and invalidated taps do nothing. The pseudo-event reaches the callback on the tap's
// run loop, and what the callback returns is ignored. With no live run loop the tap is still
// disabled, but its callback hears nothing.
void SimEventTaps::disableTap(uint64_t tapID, bool byUserInput) {
    std::shared_ptr<SimTap> tap;
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        for (const auto& t : chain_) {
            if (t->id == tapID) tap = t;
        }
        if (!tap) return;
        tap->enabled = false;
        loop = tap->runLoop.lock();
    }
    if (!loop) return;
    CGEvent pseudo;
    pseudo.type = byUserInput ? eventtype::kTapDisabledByUserInput : eventtype::kTapDisabledByTimeout;
    loop->async([tap, pseudo] { tap->callback(pseudo.type, pseudo); });
}

// --- Reading ---

std::vector<SimEventTaps::TapInfo> SimEventTaps::taps() const {
    // In chain order. The label is blanked once the run loop holding the source is gone.
    std::lock_guard lock(mutex_);
    std::vector<TapInfo> out;
    for (const auto& t : chain_) {
        out.push_back({t->id, t->location, t->placement, t->options, t->mask, t->enabled,
                       t->runLoop.expired() ? std::string() : t->runLoopLabel});
    }
    return out;
}

size_t SimEventTaps::createdTapCount() const {
    std::lock_guard lock(mutex_);
    return createdCount_;
}

// Only what recordReception moved into received_. Events queued for a hung process are left out
// until it answers again.
std::vector<SimReceivedEvent> SimEventTaps::receivedEvents(int32_t pid) const {
    std::lock_guard lock(mutex_);
    std::vector<SimReceivedEvent> out;
    for (const auto& r : received_) {
        if (r.pid == pid) out.push_back(r);
    }
    return out;
}

// --- The stream ---

CGEvent SimEventTaps::pointerEvent(CGEventType type, Point appKitPoint, CGEventFlags flags) const {
    std::lock_guard lock(mutex_);
    CGEvent e;
    e.type = type;
    e.location = flipVertically(appKitPoint, sim_.primaryHeight());
    e.flags = flags | heldFlags_;
    // Button 1 for right-button presses and releases, 0 for every other type.
    e.mouseButton = type == eventtype::kRightMouseDown || type == eventtype::kRightMouseUp ? 1 : 0;
    return e;
}

CGEvent SimEventTaps::keyEvent(CGEventType type, uint16_t keyCode, CGEventFlags flags,
                               bool autorepeat) const {
    std::lock_guard lock(mutex_);
    CGEvent e;
    e.type = type;
    e.keyCode = keyCode;
    // For example, an arrow key pressed while shift is held carries the given flags, shift from
    // heldFlags_, and the fn and keypad flags from keyOwnFlags.
    e.flags = flags | heldFlags_ | keyOwnFlags(keyCode);
    e.autorepeat = autorepeat ? 1 : 0;
    e.location = flipVertically(sim_.windowing().pointerLocation(), sim_.primaryHeight());
    return e;
}

void SimEventTaps::userFlagsChanged(CGEventFlags held) {
    CGEvent e;
    {
        std::lock_guard lock(mutex_);
        // The held state changes before the drop check, so a dropped change still shows in
        // eventSourceFlagsState while no tap or application hears of it.
        heldFlags_ = held;
        if (std::exchange(dropNextFlags_, false)) return;
    }
    e.type = eventtype::kFlagsChanged;
    e.flags = held;
    e.location = flipVertically(sim_.windowing().pointerLocation(), sim_.primaryHeight());
    // Routed with no Delivery, so finish hands it to deliverByType.
    route(e, nullptr, true);
}

bool SimEventTaps::routeInput(CGEvent event, Delivery deliver) {
    // delivering_ is read only on the main queue. Input that arrives during a delivery is not
    // routed again, and the caller delivers it itself.
    if (delivering_) return false;
    {
        std::lock_guard lock(mutex_);
        // Autorepeats leave heldKeys_ alone, so a key counts as held from its first key-down until
        // its key-up.
        if (event.type == eventtype::kKeyDown && !event.autorepeat) heldKeys_.insert(event.keyCode);
        if (event.type == eventtype::kKeyUp) heldKeys_.erase(event.keyCode);
    }
    route(std::move(event), std::move(deliver), true);
    return true;
}

// A tap counts only when it is enabled, its mask has the type's bit and its run loop is alive. A
// tap whose source is not yet on a run loop does not hold back input.
bool SimEventTaps::anyTapWants(CGEventType type) const {
    return std::any_of(chain_.begin(), chain_.end(), [&](const auto& t) {
        return t->enabled && (t->mask & eventMaskBit(type)) && !t->runLoop.expired();
    });
}

void SimEventTaps::route(CGEvent event, Delivery deliver, bool mayDeliverNow) {
    auto flight = std::make_shared<Flight>();
    flight->event = std::move(event);
    flight->deliver = std::move(deliver);
    bool deliverNow = false;
    {
        // Events in flight keep their order: a later one never overtakes them.
        std::lock_guard lock(mutex_);
        // Direct delivery needs all three: the caller allows it, no earlier event is still in
        // flight, and no tap would see this one. Otherwise the flight is counted and copies the
        // chain, so taps added or removed later don't change its path.
        deliverNow = mayDeliverNow && inFlight_ == 0 && !anyTapWants(flight->event.type);
        if (!deliverNow) {
            ++inFlight_;
            flight->taps.assign(chain_.begin(), chain_.end());
        }
    }
    if (deliverNow) {
        // Delivered on the calling thread, without a hop to the main queue.
        finish(*flight);
    } else {
        advance(std::move(flight));
    }
}

// Walks the copied chain from flight->next and skips taps that are gone, invalid, disabled,
// uninterested in the type or without a live run loop. A listen-only tap gets its own copy of the
// event, and the walk goes on at once. An active tap takes over the flight: the walk stops here
// and resumes from its callback.
void SimEventTaps::advance(std::shared_ptr<Flight> flight) {
    const CGEventType type = flight->event.type;
    while (flight->next < flight->taps.size()) {
        auto tap = flight->taps[flight->next++].lock();
        std::shared_ptr<RunLoop> loop;
        {
            std::lock_guard lock(mutex_);
            if (!tap || tap->invalid || !tap->enabled || !(tap->mask & eventMaskBit(type))) continue;
            loop = tap->runLoop.lock();
        }
        if (!loop) continue;
        if (tap->options == EventTapOptions::listenOnly) {
            loop->async([tap, event = flight->event] { tap->callback(event.type, event); });
            continue;
        }
        // The hop owns the flight until the block runs; if the run loop discards the block unrun,
        // the hop's destructor resumes the walk.
        auto hop = std::make_shared<SimTapHop>(alive_, this, std::move(flight));
        loop->async([hop, tap] {
            // Taking the flight out of the hop keeps its destructor from advancing a second time.
            auto f = std::exchange(hop->flight, nullptr);
            if (!f || hop->alive.expired()) return;
            std::optional<CGEvent> passed = tap->callback(f->event.type, f->event);
            // A swallowed event is never delivered; it only stops counting as in flight.
            if (!passed) {
                std::lock_guard lock(hop->owner->mutex_);
                --hop->owner->inFlight_;
                return;
            }
            // The next taps and the receiver see the event as this tap returned it.
            f->event = *passed;
            hop->owner->advance(std::move(f));
        });
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Past the last tap. inFlight_ drops only here on the main queue, just before finish, so
    // direct input cannot overtake a flight that has left the taps but is not yet delivered.
    sim_.runtime().mainQueue()->async([this, alive, flight] {
        if (alive.expired()) return;
        {
            std::lock_guard lock(mutex_);
            --inFlight_;
        }
        finish(*flight);
    });
}

void SimEventTaps::finish(Flight& flight) {
    const CGEvent& e = flight.event;
    // Saved and restored rather than cleared, so a nested finish leaves it set for the outer one.
    bool wasDelivering = std::exchange(delivering_, true);
    const bool key = e.type == eventtype::kKeyDown || e.type == eventtype::kKeyUp;
    // Only key events get a receiver here; for any other event recordReception works one out
    // itself.
    const int32_t receiver = key ? keyReceiver(e) : 0;
    // A key taken by a system shortcut or hot key is neither delivered nor recorded.
    if (key && receiver == kTakenBySystem) {
        delivering_ = wasDelivering;
        return;
    }
    // A given Delivery replaces deliverByType entirely, but the event is still recorded by its
    // type.
    if (flight.deliver) {
        flight.deliver(e);
    } else {
        deliverByType(e, receiver);
    }
    recordReception(e, receiver);
    delivering_ = wasDelivering;
}

// A key-up goes where its key-down went, even when the keyboard has changed hands since. A key-up
// with no remembered key-down goes to the keyboard owner. A key-down taken by the system is
// remembered too, so its key-up is swallowed as well.
int32_t SimEventTaps::keyReceiver(const CGEvent& e) {
    const auto code = static_cast<uint16_t>(e.keyCode);
    if (e.type == eventtype::kKeyUp) {
        if (auto it = pressedBy_.find(code); it != pressedBy_.end()) return pressedBy_.extract(it).mapped();
        return sim_.windowing().keyboardOwner();
    }
    // The system's own shortcuts come first, then the hot keys applications hold.
    const int32_t receiver = sim_.takeSymbolicHotKey(e) || sim_.carbon().takeHotKey(e)
                                 ? kTakenBySystem
                                 : sim_.windowing().keyboardOwner();
    // Only first key-downs are remembered. Repeats look up a receiver again but leave the entry as
    // it is.
    if (!e.autorepeat) pressedBy_[code] = receiver;
    return receiver;
}

void SimEventTaps::deliverByType(const CGEvent& e, int32_t keyReceiver) {
    SimWindowing& w = sim_.windowing();
    // What an event our process posted does to other applications' windows is its doing.
    SimDesktop::OurDoing ours(sim_, e.sourcePID == sim_.ownPID());
    // Back to AppKit coordinates for SimWindowing.
    Point p = flipVertically(e.location, sim_.primaryHeight());
    switch (e.type) {
        case eventtype::kLeftMouseDown:
        case eventtype::kRightMouseDown:
            w.mouseDown(p, e.flags, 1, e.type == eventtype::kRightMouseDown);
            break;
        case eventtype::kLeftMouseDragged:
            w.mouseDrag(p);
            break;
        case eventtype::kLeftMouseUp:
        case eventtype::kRightMouseUp:
            w.mouseUp(p, e.type == eventtype::kRightMouseUp);
            break;
        case eventtype::kMouseMoved:
            w.mouseMove(p);
            break;
        case eventtype::kKeyDown:
            // Key-downs carry no characters here; keyRepeat supplies them through its own
            // Delivery.
            w.keyDown(static_cast<uint16_t>(e.keyCode), {}, e.flags);
            break;
        case eventtype::kKeyUp:
        case eventtype::kFlagsChanged: {
            // Our key window and local monitors while we are active (a key-up: when its key-down
            // was ours), the global monitors otherwise.
            auto key = w.keyPanel();
            Event event = w.makeEvent(
                e.type == eventtype::kKeyUp ? EventType::keyUp : EventType::flagsChanged, w.pointerLocation(), key);
            event.keyCode = static_cast<uint16_t>(e.keyCode);
            event.modifierFlags = e.flags;
            if (e.type == eventtype::kKeyUp ? keyReceiver == sim_.ownPID() : w.receivesKeys()) {
                w.dispatchLocal(event, key);
            } else {
                w.dispatchGlobal(event);
            }
            break;
        }
        // Any other type changes nothing in the windows here.
        default:
            break;
    }
}

// Works out which other application handled the event. Keys go to their receiver, and flags
// changes go to the frontmost application. A press goes to the owner of the first window listed at
// the point with alpha above 0. Drags and left releases go to whoever got the last left press.
void SimEventTaps::recordReception(const CGEvent& e, int32_t keyReceiver) {
    int32_t pid = 0;
    if (e.type == eventtype::kKeyDown || e.type == eventtype::kKeyUp) {
        pid = keyReceiver;
    } else if (e.type == eventtype::kFlagsChanged) {
        pid = sim_.frontmostPID().value_or(0);
    } else if (e.type == eventtype::kLeftMouseDown || e.type == eventtype::kRightMouseDown) {
        std::lock_guard world(sim_.worldMutex());
        for (const SimWindow* w : sim_.onScreenWindowsAt(e.location)) {
            if (w->alpha > 0) {
                pid = w->ownerPID;
                break;
            }
        }
        // Only a left press updates pressedPID_, so a right press leaves the receiver of a left
        // drag unchanged.
        if (e.type == eventtype::kLeftMouseDown) pressedPID_ = pid;
    } else if (e.type == eventtype::kLeftMouseDragged || e.type == eventtype::kLeftMouseUp) {
        pid = pressedPID_;
    }
    // Events for no application, or for our own process, are not recorded.
    if (pid == 0 || pid == sim_.ownPID()) return;
    // Asked before mutex_ is taken.
    const bool hung = sim_.accessibility().isHung(pid);
    std::lock_guard lock(mutex_);
    SimReceivedEvent received{pid, e.type, e.keyCode, e.flags, e.autorepeat != 0, e.location, e.sourcePID, false};
    // A hung process gets the event queued. The next event it receives while answering first moves
    // that queue into received_.
    if (hung) {
        queuedForHung_[pid].push_back(received);
        return;
    }
    // One that answers again handles its queue first, in order.
    if (auto it = queuedForHung_.find(pid); it != queuedForHung_.end()) {
        received_.insert(received_.end(), it->second.begin(), it->second.end());
        queuedForHung_.erase(it);
    }
    received_.push_back(received);
}

// Moves what waited into received_, in order; does nothing when nothing waits.
void SimEventTaps::answersAgain(int32_t pid) {
    std::lock_guard lock(mutex_);
    auto it = queuedForHung_.find(pid);
    if (it == queuedForHung_.end()) return;
    received_.insert(received_.end(), it->second.begin(), it->second.end());
    queuedForHung_.erase(it);
}

// What waited is dropped and is never received.
void SimEventTaps::applicationEnded(int32_t pid) {
    std::lock_guard lock(mutex_);
    queuedForHung_.erase(pid);
}

// --- SimDesktop's side ---

void SimDesktop::keyUp(uint16_t keyCode, uint64_t modifierFlags) {
    // Routed with no Delivery, so deliverByType hands the key-up on.
    eventTaps_->routeInput(eventTaps_->keyEvent(eventtype::kKeyUp, keyCode, modifierFlags), nullptr);
}

void SimDesktop::keyRepeat(uint16_t keyCode, std::string characters, uint64_t modifierFlags) {
    // An autorepeat, so heldKeys_ and pressedBy_ stay as they are. Its Delivery sends the
    // characters along with the flags the taps left.
    CGEvent e = eventTaps_->keyEvent(eventtype::kKeyDown, keyCode, modifierFlags, true);
    eventTaps_->routeInput(e, [this, keyCode, characters](const CGEvent& passed) {
        windowing_->keyDown(keyCode, characters, passed.flags);
    });
}

void SimDesktop::flagsChanged(uint64_t heldModifierFlags) {
    eventTaps_->userFlagsChanged(heldModifierFlags);
}

}  // namespace qv
