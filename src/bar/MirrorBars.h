#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "bar/BarPanel.h"
#include "model/UserSettings.h"
#include "platform/Platform.h"
#include "tracking/SpaceWindows.h"

namespace qv {

// With the bar on every display, a display without desktops of its own shows the bars of the
// active desktops: one mirror per desktop and such screen, pinned to the desktop like its own bar.
// Main thread only.
class MirrorBars {
    struct Token {};

  public:
    using SpaceInfo = SpaceWindows::SpaceInfo;

    // A mirror bar: a desktop's bar on the screen at an index of the screen list.
    struct Key {
        uint64_t spaceID = 0;
        size_t screenIndex = 0;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    // What a mirror asks of the bar: a panel dressed as the desktop's own, its place and its closing.
    class Host {
      public:
        virtual ~Host() = default;
        // A desktop's bar panel with its content, laid on the screen and pinned to the desktop.
        virtual std::shared_ptr<BarPanel> makeBarPanel(const SpaceInfo& space, size_t screenIndex,
                                                       const Screen& screen) = 0;
        virtual void layPanel(BarPanel& panel, const Screen& screen) = 0;
        // Closes a panel and what it opened above itself.
        virtual void closePanel(BarPanel& panel) = 0;
    };

    static std::shared_ptr<MirrorBars> create(Platform& platform, const SpaceWindows& spaceWindows,
                                              std::shared_ptr<UserSettings> settings, Host& host);
    MirrorBars(Token, Platform& platform, const SpaceWindows& spaceWindows,
               std::shared_ptr<UserSettings> settings, Host& host);
    MirrorBars(const MirrorBars&) = delete;
    MirrorBars& operator=(const MirrorBars&) = delete;

    const std::map<Key, std::shared_ptr<BarPanel>>& panels() const { return mirrorPanels_; }

    // Mirrors for the screens no desktop's bar stands on; those whose desktop went, or whose screen
    // now carries a desktop or is gone, close; all close while the setting is off. Returns the keys
    // of the mirrors it made, not yet ordered in.
    std::vector<Key> sync(const std::vector<SpaceInfo>& desktops, const std::vector<Screen>& screens);
    void reposition();
    // The screens that carry a bar or a mirror, at most one per display number.
    std::vector<Screen> coveredScreens(const std::vector<SpaceInfo>& desktops,
                                       const std::vector<Screen>& screens) const;

  private:
    // The screen index of each desktop; desktops of one display are matched once.
    std::vector<std::optional<size_t>> screenIndices(const std::vector<SpaceInfo>& desktops,
                                                     const std::vector<Screen>& screens) const;
    void removeAll();

    Platform& platform_;
    const SpaceWindows& spaceWindows_;
    std::shared_ptr<UserSettings> settings_;
    Host& host_;
    std::map<Key, std::shared_ptr<BarPanel>> mirrorPanels_;
};

}  // namespace qv
