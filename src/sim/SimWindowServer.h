#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/WindowServer.h"

namespace qv {

class SimDesktop;
struct SimWindow;

class SimWindowServer : public WindowServer {
  public:
    explicit SimWindowServer(SimDesktop& sim) : sim_(sim) {}

    std::optional<Value> copyWindowList(uint32_t options, uint32_t relativeToWindow) override;
    std::optional<Value> createDescriptionFromArray(const Value& windowIDs) override;
    uint32_t mainConnectionID() override;
    std::optional<Value> copyManagedDisplaySpaces(uint32_t connection) override;
    uint64_t getActiveSpace(uint32_t connection) override;
    std::optional<Value> copySpacesForWindows(uint32_t connection, int32_t mask,
                                              const Value& windowIDs) override;
    int32_t addWindowsToSpaces(uint32_t connection, const Value& windowIDs, const Value& spaceIDs) override;
    int32_t removeWindowsFromSpaces(uint32_t connection, const Value& windowIDs,
                                    const Value& spaceIDs) override;
    int32_t spaceSetEdgeReservation(uint32_t connection, uint64_t spaceID, int32_t edge, double a, double b,
                                    double c, double height) override;
    std::optional<Value> copyWindowsWithOptionsAndTags(uint32_t connection, uint32_t owner,
                                                       const Value& spaceIDs, uint32_t options,
                                                       uint64_t* setTags, uint64_t* clearTags) override;
    bool hasEntryPoint(std::string_view name) override;
    std::shared_ptr<WindowQuery> windowQueryWindows(uint32_t connection, const Value& windowIDs,
                                                    uint32_t count) override;
    std::shared_ptr<WindowIterator> windowQueryResultCopyWindows(WindowQuery& query) override;
    bool windowIteratorAdvance(WindowIterator& iterator) override;
    uint32_t windowIteratorGetWindowID(WindowIterator& iterator) override;
    uint32_t windowIteratorGetParentID(WindowIterator& iterator) override;
    int32_t setConnectionProperty(uint32_t connection, uint32_t targetConnection, const std::string& property,
                                  const Value& value) override;

    int32_t findWindowAndOwner(uint32_t connection, int32_t filter, int32_t options, int32_t reserved,
                               Point location, Point& windowPoint, uint32_t& windowID,
                               uint32_t& ownerConnection) override;
    int32_t setDockRectWithOrientation(uint32_t connection, int32_t first, int32_t second, double x, double y,
                                       double width, double height) override;

    // The desktop shortcuts' table: SimDesktopNavigation.cpp.
    int32_t getSymbolicHotKeyValue(int32_t hotKey, uint16_t* keyEquivalent, uint16_t* keyCode,
                                   uint32_t* modifiers) override;
    bool isSymbolicHotKeyEnabled(int32_t hotKey) override;
    int32_t setSymbolicHotKeyEnabled(int32_t hotKey, bool enabled) override;

    // The window-list entry of one window, with the platform's keys.
    Value describe(uint32_t windowID) const;

  private:
    // What an entry says. A listing of thousands of windows, most of them unchanged since the last,
    // hands out each unchanged window's entry again instead of building it anew.
    struct Described {
        int32_t ownerPID = 0;
        Rect frame;
        int32_t layer = 0;
        float alpha = 1;
        std::optional<std::string> ownerName;
        std::optional<std::string> name;
        bool onScreen = false;
        friend bool operator==(const Described&, const Described&) = default;
    };
    struct Entry {
        Described facts;
        Value value;
    };
    Value describe(const qv::SimWindow& w) const;
    Value describe(const qv::SimWindow& w, bool onScreen) const;

    SimDesktop& sim_;
    mutable std::unordered_map<uint32_t, Entry> described_;  // under the world's lock
    struct SpaceEntry {
        int64_t type = 0;
        std::string uuid;
        Value value;
    };
    mutable std::unordered_map<uint64_t, SpaceEntry> spaceEntries_;  // likewise
    // The last listing of the desktops and what it was made from: the displays in their order, each
    // one's desktops and the one it shows, whether they share one set, which display is primary and
    // how often a desktop changed its kind (its uuid stays with its id). While these stay the same
    // the listing does too.
    struct ListedDisplay {
        std::string uuid;
        std::vector<uint64_t> spaces;
        uint64_t activeSpace = 0;
    };
    struct Listing {
        bool separateSpaces = true;
        uint32_t primaryDisplay = 0;
        uint64_t spaceTypeChanges = 0;
        std::vector<ListedDisplay> displays;
        Value value;
    };
    bool listingHolds() const;
    std::optional<Listing> listing_;  // likewise
};

}  // namespace qv
