/*
 * Answers window-server and Spaces queries from the simulated desktop sim_, holding its world
 * mutex for each call, in the shapes the platform calls return: window description dictionaries,
 * window lists from front to back, per-display Space listings and window query iterators. Most
 * entry points first record the call when sim_.recordCalls is set, then return an installed
 * override's answer, and only then compute from the simulated world. Window descriptions and Space
 * entries are cached and reused while the facts they were built from are unchanged. Each cache is
 * swept of vanished windows or desktops once it grows past twice the live count plus 64. The
 * setters change sim_ state (window Spaces, edge reservations, Dock rects, connection properties)
 * and return 0 or kErrorFailure.
 */
#include "sim/SimWindowServer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "sim/SimDesktop.h"

namespace qv {

namespace {

constexpr int32_t kErrorFailure = 1000;  // kCGErrorFailure

// hasEntryPoint reports these names, together with SLSFindWindowAndOwner, as present unless they
// appear in sim_.missingEntryPoints.
constexpr std::array<const char*, 6> kLookedUpNames = {
    "SLSWindowQueryWindows",        "SLSWindowQueryResultCopyWindows", "SLSWindowIteratorAdvance",
    "SLSWindowIteratorGetWindowID", "SLSWindowIteratorGetParentID",    "SLSSetConnectionProperty",
};

// Holds (id, parent) pairs taken when the query is made; windows that go away or change parent
// afterwards do not affect it.
class SimWindowQuery : public WindowQuery {
  public:
    std::vector<std::pair<uint32_t, uint32_t>> windows;  // id, parent
};

class SimWindowIterator : public WindowIterator {
  public:
    std::vector<std::pair<uint32_t, uint32_t>> windows;
    // -1 means before the first entry: the getters return 0 until windowIteratorAdvance has moved
    // the index to 0.
    long index = -1;
};

// None unless every entry is a number object.
std::vector<uint64_t> idsOf(const Value& array) {
    const Value::Array* items = array.asArray();
    if (!items) return {};
    std::vector<uint64_t> out;
    out.reserve(items->size());
    for (const Value& item : *items) {
        auto n = item.asNumberObject();
        // Returning here drops the ids already gathered, so a mixed array gives the same empty
        // result as a non-array rather than a prefix.
        if (!n) return {};
        out.push_back(n->uint64Value());
    }
    return out;
}

// The id goes in twice, under id64 and ManagedSpaceID, both built as unsigned numbers so that
// large 64-bit ids keep their full range.
Value spaceDictionary(const SimSpace& s) {
    return Value::dictionary({{"id64", Value::number(NumberObject::ofUnsigned(s.id))},
                              {"ManagedSpaceID", Value::number(NumberObject::ofUnsigned(s.id))},
                              {"type", Value::number(s.type)},
                              {"uuid", Value::string(s.uuid)}});
}

}  // namespace

Value SimWindowServer::describe(uint32_t windowID) const {
    std::lock_guard lock(sim_.worldMutex());
    // as_const selects the const overload of window(); an unknown id yields a null Value.
    const SimWindow* w = std::as_const(sim_).window(windowID);
    return w ? describe(*w) : Value();
}

Value SimWindowServer::describe(const SimWindow& w) const {
    return describe(w, sim_.isOnScreen(w));
}

Value SimWindowServer::describe(const SimWindow& w, bool onScreen) const {
    const SimApp* a = std::as_const(sim_).app(w.ownerPID);
    // Other processes' window names are withheld from a process without Screen Recording access.
    const bool nameReadable = sim_.screenRecordingGranted() || w.ownerPID == sim_.ownPID();
    // The name is given only for a non-empty title that may be read, so an untitled window of this
    // process still has no kCGWindowName.
    const std::string* name = !w.title.empty() && nameReadable ? &w.title : nullptr;
    // The entry kept is checked in place: a listing checks every window's, and most still hold.
    auto holds = [&](const Described& kept) {
        // Every input to the dictionary is compared, with the id serving as the cache key. For
        // example, revoking Screen Recording turns name into nullptr while the kept entry still
        // has a name, so the entry is rebuilt without kCGWindowName.
        return kept.ownerPID == w.ownerPID && kept.frame == w.frame && kept.layer == w.layer &&
               kept.alpha == w.alpha && kept.onScreen == onScreen && kept.ownerName.has_value() == (a != nullptr) &&
               (!a || *kept.ownerName == a->name) && kept.name.has_value() == (name != nullptr) &&
               (!name || *kept.name == *name);
    };
    if (auto it = described_.find(w.id); it != described_.end() && holds(it->second.facts))
        return it->second.value;
    Described facts{w.ownerPID, w.frame, w.layer, w.alpha, std::nullopt, std::nullopt, onScreen};
    if (a) facts.ownerName = a->name;
    if (name) facts.name = *name;
    // The store type and sharing state are the same constant for every window.
    Value::Dictionary d{
        {"kCGWindowNumber", Value::number(NumberObject::ofUnsigned(w.id))},
        {"kCGWindowOwnerPID", Value::number(w.ownerPID)},
        {"kCGWindowLayer", Value::number(w.layer)},
        {"kCGWindowBounds", dictionaryFromRect(w.frame)},
        {"kCGWindowAlpha", Value::number(static_cast<double>(w.alpha))},
        {"kCGWindowStoreType", Value::number(1)},
        {"kCGWindowSharingState", Value::number(1)},
    };
    if (facts.ownerName) d["kCGWindowOwnerName"] = Value::string(*facts.ownerName);
    if (facts.name) d["kCGWindowName"] = Value::string(*facts.name);
    // The on-screen key is present only when true; an off-screen window omits it instead of
    // carrying false.
    if (facts.onScreen) d["kCGWindowIsOnscreen"] = Value::boolean(true);
    // Entries of windows gone are dropped now and then, so that the cache keeps to the world.
    if (described_.size() > 2 * sim_.windows().size() + 64)
        std::erase_if(described_, [&](const auto& kv) { return !std::as_const(sim_).window(kv.first); });
    // The reference is taken after the sweep, so the erase_if above cannot invalidate it. With 10
    // live windows, the sweep runs once the cache holds more than 84 entries.
    Entry& kept = described_[w.id];
    kept = Entry{std::move(facts), Value::dictionary(std::move(d))};
    return kept.value;
}

// Whether a window is on screen comes from its position in the order, not from a fresh check:
// windowsInListOrder puts the on-screen windows first and reports how many there are.
std::optional<Value> SimWindowServer::copyWindowList(uint32_t options, uint32_t relativeToWindow) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls)
        sim_.record("CGWindowListCopyWindowInfo",
                    Value::array(
                        {Value::number(options), Value::number(NumberObject::ofUnsigned(relativeToWindow))}));
    // The override receives only the options; relativeToWindow is not passed to it.
    if (sim_.overrides.windowList) return sim_.overrides.windowList(options);
    using namespace windowlist;
    size_t onScreenCount = 0;  // the on-screen windows come first
    const auto order = sim_.windowsInListOrder(&onScreenCount);
    const bool above = options & kOptionOnScreenAboveWindow, below = options & kOptionOnScreenBelowWindow;
    const bool including = options & kOptionIncludingWindow;
    long relativeIndex = -1;
    // The relative window is searched for only when an option uses it; if it is absent,
    // relativeIndex stays -1.
    for (size_t i = 0; (above || below || including) && i < order.size(); ++i) {
        if (order[i]->id == relativeToWindow) relativeIndex = static_cast<long>(i);
    }
    Value::Array out;
    out.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const SimWindow* w = order[i];
        const bool onScreen = i < onScreenCount;
        bool isRelative = static_cast<long>(i) == relativeIndex;
        if (above || below) {
            // Relative to a window: the on-screen windows in front of it or behind it.
            if (relativeIndex < 0) break;
            bool keep = isRelative ? including
                                   : onScreen && ((above && static_cast<long>(i) < relativeIndex) ||
                                                  (below && static_cast<long>(i) > relativeIndex));
            if (!keep) continue;
        } else if (including) {
            // Including without above or below lists only the relative window, whether it is on
            // screen or not.
            if (!isRelative) continue;
        } else if ((options & kOptionOnScreenOnly) && !onScreen) {
            continue;
        }
        out.push_back(describe(*w, onScreen));
    }
    return Value::array(std::move(out));
}

std::optional<Value> SimWindowServer::createDescriptionFromArray(const Value& windowIDs) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls) sim_.record("CGWindowListCreateDescriptionFromArray", windowIDs);
    if (sim_.overrides.windowDescription) return sim_.overrides.windowDescription(windowIDs);
    // A non-array gives null. An array with any non-number entry gives an empty array, through
    // idsOf.
    if (!windowIDs.asArray()) return std::nullopt;
    Value::Array out;
    for (uint64_t id : idsOf(windowIDs)) {
        // Ids are cut to 32 bits and unknown windows are skipped; the output follows the input
        // order, and repeated ids are described again.
        if (std::as_const(sim_).window(static_cast<uint32_t>(id)))
            out.push_back(describe(static_cast<uint32_t>(id)));
    }
    return Value::array(std::move(out));
}

uint32_t SimWindowServer::mainConnectionID() {
    // Takes no lock and records nothing.
    return sim_.connectionID();
}

std::optional<Value> SimWindowServer::copyManagedDisplaySpaces(uint32_t connection) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls)
        sim_.record("SLSCopyManagedDisplaySpaces", Value::number(NumberObject::ofUnsigned(connection)));
    if (sim_.overrides.managedDisplaySpaces) return sim_.overrides.managedDisplaySpaces();
    // Asked several times over after every change of the desktop shown, among many desktops.
    if (listingHolds()) return listing_->value;
    // The entries kept of desktops gone go now and then.
    size_t desktops = 0;
    // Counts the desktops of all displays; the cache sweep below compares against this number.
    for (const SimDisplay& d : sim_.displays()) desktops += d.spaces.size();
    if (spaceEntries_.size() > 2 * desktops + 64)
        std::erase_if(spaceEntries_, [&](const auto& kv) { return !sim_.space(kv.first); });
    // Builds one display's entry. Unknown Space ids are skipped, and Current Space is left out
    // when current is not among those listed, because currentDict then stays null.
    auto entry = [&](const std::string& identifier, const std::vector<uint64_t>& spaceIDs, uint64_t current) {
        Value::Array spaces;
        Value currentDict;
        for (uint64_t id : spaceIDs) {
            const SimSpace* s = sim_.space(id);
            if (!s) continue;
            // A desktop's entry is made once while it stays what it is: the listing is read often.
            auto [kept, added] = spaceEntries_.try_emplace(id);
            // A kept dictionary is rebuilt only when the Space's type or uuid differ from the
            // values it was made from.
            if (added || kept->second.type != s->type || kept->second.uuid != s->uuid)
                kept->second = SpaceEntry{s->type, s->uuid, spaceDictionary(*s)};
            spaces.push_back(kept->second.value);
            if (id == current) currentDict = kept->second.value;
        }
        Value::Dictionary d{{"Display Identifier", Value::string(identifier)},
                            {"Spaces", Value::array(std::move(spaces))}};
        if (!currentDict.isNull()) d["Current Space"] = currentDict;
        return Value::dictionary(std::move(d));
    };
    Value::Array out;
    // With separate Spaces, each display gets its own entry, named by its uuid.
    if (sim_.displaysHaveSeparateSpaces()) {
        for (const SimDisplay& d : sim_.displays()) out.push_back(entry(d.uuid, d.spaces, d.activeSpace));
    } else if (const SimDisplay* primary = sim_.primaryDisplay()) {
        // One set of Spaces spans every display; the listing names it "Main".
        std::vector<uint64_t> all;
        for (const SimDisplay& d : sim_.displays()) all.insert(all.end(), d.spaces.begin(), d.spaces.end());
        // With no primary display, the listing is an empty array.
        out.push_back(entry("Main", all, primary->activeSpace));
    }
    // Records exactly the inputs that listingHolds compares later. primaryDisplay starts at 0, the
    // value listingHolds uses for no primary display, and is filled in below when one exists.
    Listing made{
        sim_.displaysHaveSeparateSpaces(), 0, sim_.spaceTypeChanges(), {}, Value::array(std::move(out))};
    if (const SimDisplay* primary = sim_.primaryDisplay()) made.primaryDisplay = primary->id;
    for (const SimDisplay& d : sim_.displays()) made.displays.push_back({d.uuid, d.spaces, d.activeSpace});
    listing_ = std::move(made);
    return listing_->value;
}

// Window changes do not matter here, because the listing holds no windows. A change of Space type
// shows only through the spaceTypeChanges counter, since the listing does not keep each type.
bool SimWindowServer::listingHolds() const {
    if (!listing_ || listing_->separateSpaces != sim_.displaysHaveSeparateSpaces() ||
        listing_->spaceTypeChanges != sim_.spaceTypeChanges())
        return false;
    const SimDisplay* primary = sim_.primaryDisplay();
    if (listing_->primaryDisplay != (primary ? primary->id : 0)) return false;
    const std::vector<SimDisplay>& displays = sim_.displays();
    // Both ranges are given, so a display added or removed also fails the comparison, not only a
    // changed one.
    return std::equal(listing_->displays.begin(), listing_->displays.end(), displays.begin(), displays.end(),
                      [](const ListedDisplay& listed, const SimDisplay& d) {
                          return listed.uuid == d.uuid && listed.activeSpace == d.activeSpace &&
                                 listed.spaces == d.spaces;
                      });
}

uint64_t SimWindowServer::getActiveSpace(uint32_t connection) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls)
        sim_.record("CGSGetActiveSpace", Value::number(NumberObject::ofUnsigned(connection)));
    // An override wins; otherwise the primary display's active Space is returned, or 0 when there
    // is no display.
    if (sim_.overrides.activeSpace) return *sim_.overrides.activeSpace;
    const SimDisplay* p = sim_.primaryDisplay();
    return p ? p->activeSpace : 0;
}

std::optional<Value> SimWindowServer::copySpacesForWindows(uint32_t, int32_t mask, const Value& windowIDs) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls)
        sim_.record("CGSCopySpacesForWindows", Value::array({Value::number(mask), windowIDs}));
    if (sim_.overrides.spacesForWindows) return sim_.overrides.spacesForWindows(windowIDs);
    // Null unless windowIDs passes asNumberArray. The result is the union of the known windows'
    // Spaces, sorted ascending and free of duplicates through std::set.
    if (!windowIDs.asNumberArray()) return std::nullopt;
    std::set<uint64_t> spaces;
    for (uint64_t id : idsOf(windowIDs)) {
        if (const SimWindow* w = std::as_const(sim_).window(static_cast<uint32_t>(id)))
            spaces.insert(w->spaces.begin(), w->spaces.end());
    }
    return numberArray(std::vector<uint64_t>(spaces.begin(), spaces.end()));
}

int32_t SimWindowServer::addWindowsToSpaces(uint32_t, const Value& windowIDs, const Value& spaceIDs) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls) sim_.record("CGSAddWindowsToSpaces", Value::array({windowIDs, spaceIDs}));
    // Only existing Spaces are added, to existing windows. Unknown ids of either kind are skipped,
    // and 0 is returned even when nothing changed.
    if (sim_.overrides.refuseAddWindowsToSpaces) return kErrorFailure;
    for (uint64_t w : idsOf(windowIDs)) {
        SimWindow* win = sim_.window(static_cast<uint32_t>(w));
        if (!win) continue;
        for (uint64_t s : idsOf(spaceIDs)) {
            if (sim_.space(s)) win->spaces.insert(s);
        }
    }
    return 0;
}

int32_t SimWindowServer::removeWindowsFromSpaces(uint32_t, const Value& windowIDs, const Value& spaceIDs) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls) sim_.record("CGSRemoveWindowsFromSpaces", Value::array({windowIDs, spaceIDs}));
    if (sim_.overrides.refuseRemoveWindowsFromSpaces) return kErrorFailure;
    for (uint64_t w : idsOf(windowIDs)) {
        SimWindow* win = sim_.window(static_cast<uint32_t>(w));
        if (!win) continue;
        // Spaces are not checked for existence here; erasing an id the window lacks does nothing.
        for (uint64_t s : idsOf(spaceIDs)) win->spaces.erase(s);
    }
    return 0;
}

int32_t SimWindowServer::spaceSetEdgeReservation(uint32_t, uint64_t spaceID, int32_t edge, double a, double b,
                                                 double c, double height) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls)
        sim_.record(
            "SLSSpaceSetEdgeReservation",
            Value::array({Value::number(NumberObject::ofUnsigned(spaceID)), Value::number(edge),
                          Value::number(a), Value::number(b), Value::number(c), Value::number(height)}));
    // An unknown Space fails. Only the Space id and height affect the stored state: a positive
    // height is stored, and zero or a negative height clears it.
    if (!sim_.space(spaceID)) return kErrorFailure;
    if (height > 0) {
        sim_.edgeReservations[spaceID] = height;
    } else {
        sim_.edgeReservations.erase(spaceID);
    }
    return 0;
}

std::optional<Value> SimWindowServer::copyWindowsWithOptionsAndTags(uint32_t, uint32_t owner,
                                                                    const Value& spaceIDs, uint32_t options,
                                                                    uint64_t* setTags, uint64_t* clearTags) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls)
        sim_.record(
            "SLSCopyWindowsWithOptionsAndTags",
            Value::array({Value::number(NumberObject::ofUnsigned(owner)), spaceIDs, Value::number(options),
                          Value::number(NumberObject::ofUnsigned(setTags ? *setTags : 0)),
                          Value::number(NumberObject::ofUnsigned(clearTags ? *clearTags : 0))}));
    if (sim_.overrides.windowsOnSpaces) return sim_.overrides.windowsOnSpaces(spaceIDs);
    const std::vector<uint64_t> spaces = idsOf(spaceIDs);
    // Null comes only when idsOf found nothing and spaceIDs is not a number array.
    if (spaces.empty() && !spaceIDs.asNumberArray()) return std::nullopt;
    Value::Array ids;
    // One Space lists a window once; only a window on several of those asked could come twice.
    std::set<uint32_t> listed;
    // Spaces are taken in the order asked for, each in its list order (on-screen windows first).
    // Example: asking for [1,2] with window W on both lists W only under Space 1. With a single
    // Space, no set is needed.
    for (uint64_t s : spaces) {
        const std::vector<const SimWindow*> onSpace = sim_.windowsOnSpaceInListOrder(s);
        ids.reserve(ids.size() + onSpace.size());
        for (const SimWindow* w : onSpace) {
            // The per-Space listing leaves minimised windows out.
            if (!w->minimized && (spaces.size() == 1 || listed.insert(w->id).second))
                ids.push_back(Value::number(NumberObject::ofUnsigned(w->id)));
        }
    }
    return Value::array(std::move(ids));
}

bool SimWindowServer::hasEntryPoint(std::string_view name) {
    std::lock_guard lock(sim_.worldMutex());
    // A missing entry takes precedence over everything, SLSFindWindowAndOwner included.
    if (sim_.missingEntryPoints.contains(std::string(name))) return false;
    if (name == "SLSFindWindowAndOwner") return true;
    return std::find(kLookedUpNames.begin(), kLookedUpNames.end(), name) != kLookedUpNames.end();
}

std::shared_ptr<WindowQuery> SimWindowServer::windowQueryWindows(uint32_t, const Value& windowIDs,
                                                                 uint32_t count) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls)
        sim_.record("SLSWindowQueryWindows", Value::array({windowIDs, Value::number(count)}));
    auto q = std::make_shared<SimWindowQuery>();
    auto ids = idsOf(windowIDs);
    // count keeps ids from the front, so count 0 gives an empty query. Unknown ids are dropped
    // after the cut, so the query can hold fewer than count windows.
    if (ids.size() > count) ids.resize(count);
    for (uint64_t id : ids) {
        if (const SimWindow* w = std::as_const(sim_).window(static_cast<uint32_t>(id)))
            q->windows.emplace_back(w->id, w->parent);
    }
    return q;
}

std::shared_ptr<WindowIterator> SimWindowServer::windowQueryResultCopyWindows(WindowQuery& query) {
    std::lock_guard lock(sim_.worldMutex());
    auto it = std::make_shared<SimWindowIterator>();
    // query must be a SimWindowQuery from windowQueryWindows; the static_cast does not check this.
    // The pairs are copied, so advancing the iterator leaves the query intact.
    it->windows = static_cast<SimWindowQuery&>(query).windows;
    return it;
}

bool SimWindowServer::windowIteratorAdvance(WindowIterator& iterator) {
    std::lock_guard lock(sim_.worldMutex());
    auto& it = static_cast<SimWindowIterator&>(iterator);
    // At the end, the index stays on the last entry and false is returned, so later calls keep
    // returning false.
    if (it.index + 1 >= static_cast<long>(it.windows.size())) return false;
    ++it.index;
    return true;
}

uint32_t SimWindowServer::windowIteratorGetWindowID(WindowIterator& iterator) {
    std::lock_guard lock(sim_.worldMutex());
    auto& it = static_cast<SimWindowIterator&>(iterator);
    // Before the first advance, or on an empty iterator, the result is 0.
    return it.index >= 0 && it.index < static_cast<long>(it.windows.size())
               ? it.windows[size_t(it.index)].first
               : 0;
}

uint32_t SimWindowServer::windowIteratorGetParentID(WindowIterator& iterator) {
    std::lock_guard lock(sim_.worldMutex());
    auto& it = static_cast<SimWindowIterator&>(iterator);
    return it.index >= 0 && it.index < static_cast<long>(it.windows.size())
               ? it.windows[size_t(it.index)].second
               : 0;
}

int32_t SimWindowServer::setConnectionProperty(uint32_t connection, uint32_t targetConnection,
                                               const std::string& property, const Value& value) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls)
        sim_.record("SLSSetConnectionProperty",
                    Value::array({Value::number(NumberObject::ofUnsigned(connection)),
                                  Value::number(NumberObject::ofUnsigned(targetConnection)),
                                  Value::string(property), value}));
    // Stored by property name alone, so a later value replaces an earlier one whatever the
    // connections are.
    sim_.connectionProperties[property] = value;
    return 0;
}

// --- The window under a point ---

int32_t SimWindowServer::findWindowAndOwner(uint32_t, int32_t, int32_t, int32_t, Point location,
                                            Point& windowPoint, uint32_t& windowID,
                                            uint32_t& ownerConnection) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls)
        sim_.record("SLSFindWindowAndOwner",
                    Value::array({Value::number(location.x), Value::number(location.y)}));
    // windowID and ownerConnection are cleared first, but windowPoint is written only when a
    // window is found.
    windowID = 0;
    ownerConnection = 0;
    // onScreenWindowsAt lists windows in deeperFirst order, so the first window with alpha above
    // zero is the one returned. Fully transparent windows are passed through to those behind them.
    for (const SimWindow* w : sim_.onScreenWindowsAt(location)) {
        if (w->alpha <= 0) continue;
        windowID = w->id;
        // Example: location (150, 80) over a frame whose min corner is (100, 50) gives windowPoint
        // (50, 30).
        windowPoint = {location.x - w->frame.minX(), location.y - w->frame.minY()};
        // Every other process has a connection of its own.
        ownerConnection =
            w->ownerPID == sim_.ownPID() ? sim_.connectionID() : 0x2000u + static_cast<uint32_t>(w->ownerPID);
        break;
    }
    return 0;
}

// --- The Dock's strip ---

int32_t SimWindowServer::setDockRectWithOrientation(uint32_t, int32_t first, int32_t second, double x,
                                                    double y, double width, double height) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.recordCalls)
        sim_.record("SLSSetDockRectWithOrientation",
                    Value::array({Value::number(first), Value::number(second), Value::number(x),
                                  Value::number(y), Value::number(width), Value::number(height)}));
    // The override's error is returned before any display is matched.
    if (sim_.overrides.dockRectError) return *sim_.overrides.dockRectError;
    // The strip belongs to the display whose bottom edge it stands on, across its whole width.
    constexpr double kTolerance = 0.5;
    // Example: a display framed at (0, 0, 1440, 900) matches x 0, width 1440, y 830 and height 70,
    // since 830 + 70 = 900. A rect that matches no display changes nothing and still returns 0.
    for (const SimDisplay& d : sim_.displays()) {
        if (std::abs(d.frame.minX() - x) > kTolerance || std::abs(d.frame.width() - width) > kTolerance ||
            std::abs(d.frame.maxY() - (y + height)) > kTolerance)
            continue;
        // Only the first matching display is updated: a positive height stores the rect, and zero
        // or a negative height clears it.
        if (height > 0) {
            sim_.dockRects[d.id] = Rect{x, y, width, height};
        } else {
            sim_.dockRects.erase(d.id);
        }
        break;
    }
    return 0;
}

void SimDesktop::setScreenNumberReported(uint32_t displayID, bool reported) {
    std::lock_guard lock(world_);
    for (SimDisplay& d : displays_) {
        // Every display with that id is updated; an unknown id does nothing.
        if (d.id == displayID) d.reportsScreenNumber = reported;
    }
}

void SimDesktop::setDisplayUUIDReported(uint32_t displayID, bool reported) {
    std::lock_guard lock(world_);
    for (SimDisplay& d : displays_) {
        // Every display with that id is updated; an unknown id does nothing.
        if (d.id == displayID) d.reportsUUID = reported;
    }
}

uint32_t SimDesktop::connectDisplay(std::string name, Rect frame, int desktops, std::string uuid) {
    // The display and its desktops are added while holdScreenChange_ is set, and one
    // postScreenParametersChanged follows after all of them exist. A count of zero or less adds no
    // desktops.
    holdScreenChange_ = true;
    const uint32_t id = addDisplay(std::move(name), frame, 0, std::move(uuid));
    for (int i = 0; i < desktops; ++i) addSpace(id);
    holdScreenChange_ = false;
    postScreenParametersChanged();
    return id;
}

void SimDesktop::setSpaceType(uint64_t spaceID, int64_t type) {
    std::lock_guard lock(world_);
    if (auto it = spaces_.find(spaceID); it != spaces_.end()) {
        it->second.type = type;
        // The counter goes up on every call for a known Space, even when the type is unchanged.
        // Unknown Spaces leave the counter and everything else as they are.
        ++spaceTypeChanges_;
    }
}

}  // namespace qv
