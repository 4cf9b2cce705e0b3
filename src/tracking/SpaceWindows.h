#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace qv {

// The displays, their Spaces (desktops) and the Spaces of windows, read from the window server's
// private calls and the screen list. Holds no state but what it learns once at construction:
// whether child windows are filtered (operating system 27 and later) and which entry points the
// run-time lookup found.
class SpaceWindows {
  public:
    static constexpr int64_t kFullScreenSpaceType = 4;

    struct SpaceInfo {
        int64_t displayIndex = 0;
        std::string displayIdentifier;
        int64_t spaceIndex = 0;
        uint64_t spaceID = 0;
        int64_t spaceType = 0;

        bool isFullScreen() const { return spaceType == kFullScreenSpaceType; }
        friend bool operator==(const SpaceInfo&, const SpaceInfo&) = default;
    };

    // Each desktop of a listing by its id: pointers into the listing, which the caller keeps.
    static std::map<uint64_t, const SpaceInfo*> indexByID(const std::vector<SpaceInfo>& spaces);

    struct DisplayActiveSpace {
        uint64_t spaceID = 0;
        friend bool operator==(const DisplayActiveSpace&, const DisplayActiveSpace&) = default;
    };

    explicit SpaceWindows(Platform& platform);

    bool filtersChildWindows() const { return filtersChildWindows_; }
    bool hasWindowQueryFunctions() const { return hasWindowQueryFunctions_; }

    std::vector<SpaceInfo> getSpaces(uint32_t connectionID) const;
    // The same desktops, shared with the listing they were read from rather than copied.
    std::shared_ptr<const std::vector<SpaceInfo>> sharedSpaces(uint32_t connectionID) const;
    std::vector<uint64_t> getActiveSpaceIDs(uint32_t connectionID) const;
    std::optional<DisplayActiveSpace> activeSpace(const Screen& screen, uint32_t connectionID) const;
    std::set<uint64_t> spaceIDs(uint32_t windowID, uint32_t connectionID) const;
    // What to do with an entry of a Space's listing that is not a number.
    enum class StrayListingEntry {
        skip,
        // The whole listing counts as failed: the switcher lists a desktop only from a clean answer.
        failListing,
    };
    // The windows the window server lists on one Space, of any owner and in its order (a window may
    // be named twice); none when the listing fails.
    std::optional<std::vector<uint32_t>> windowsOnSpace(
        uint64_t spaceID, uint32_t connectionID, StrayListingEntry stray = StrayListingEntry::skip) const;
    // Child window id to parent window id; empty below operating system 27.
    std::map<uint32_t, uint32_t> parentWindowIDs(const std::vector<uint32_t>& windowIDs,
                                                 uint32_t connectionID) const;
    // Puts a window on exactly one Space.
    void moveWindowExclusively(uint32_t windowID, uint64_t spaceID) const;
    void setBottomEdgeReservation(uint64_t spaceID, double height) const;

    std::optional<Screen> screen(std::string_view matchingDisplayIdentifier,
                                 const std::vector<Screen>& screens) const;
    std::optional<size_t> screenIndex(const SpaceInfo& space, const std::vector<Screen>& screens) const;
    std::optional<size_t> screenIndex(std::string_view matchingDisplayIdentifier,
                                      const std::vector<Screen>& screens) const;
    static std::optional<uint32_t> displayID(const Screen& screen);
    // 1-based, the main display first.
    std::optional<int> displayNumber(std::string_view forIdentifier) const;
    double primaryScreenMaxY(const std::vector<Screen>& screens) const;

    // Decisions over the loosely typed answers, reachable on their own.
    static std::string normalizedDisplayIdentifier(std::string_view identifier);
    static std::string displayIdentifier(const Value& value, int64_t fallbackIndex);
    static std::optional<uint64_t> spaceID(const Value& value);
    static std::optional<uint64_t> extractSpaceID(const Value& spaceDictionary);

  private:
    friend class SpaceListingScope;
    // One answer of SLSCopyManagedDisplaySpaces, and its desktops once they were read from it: the
    // parts of one flow read them from the same answer.
    struct Listing {
        std::optional<Value> answer;
        mutable std::shared_ptr<const std::vector<SpaceInfo>> spaces;
    };
    static std::vector<SpaceInfo> readSpaces(const std::optional<Value>& answer);
    static std::optional<uint64_t> currentSpaceOfEntry(const Value::Dictionary& display);
    // SLSCopyManagedDisplaySpaces, or the answer of the scope it was asked in.
    std::shared_ptr<const Listing> managedDisplaySpaces(uint32_t connectionID) const;

    Platform& platform_;
    bool filtersChildWindows_;
    bool hasWindowQueryFunctions_;
};

// While one lives on the main thread, the displays' Spaces are asked of the window server once and
// that answer is every SpaceWindows' own: one flow of the program (a scroll over a bar, the handling
// of a desktop change) asks once however many of its parts ask, and the next flow asks again, so a
// desktop added or removed meanwhile is seen. Scopes nest; the outermost keeps the answer.
class SpaceListingScope {
  public:
    SpaceListingScope();
    ~SpaceListingScope();
    SpaceListingScope(const SpaceListingScope&) = delete;
    SpaceListingScope& operator=(const SpaceListingScope&) = delete;

  private:
    friend class SpaceWindows;
    // The answer of one window server on one connection, when it was asked.
    struct Answer {
        const WindowServer* server;
        uint32_t connection;
        std::shared_ptr<const SpaceWindows::Listing> value;
    };
    std::vector<Answer> answers_;
    SpaceListingScope* outer_;
};

}  // namespace qv
