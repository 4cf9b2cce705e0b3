#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bar/BarPanel.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"

namespace qv {

// With its switch on, watches the pointer over the bars: which window owns it there (the topmost,
// and the one below the bar), noted once per change and again only after a while. Main thread only.
class CursorOwnershipDiagnostics : public std::enable_shared_from_this<CursorOwnershipDiagnostics> {
    struct Token {};

  public:
    // The bars shown now, in the order they are looked at.
    using VisiblePanels = std::function<std::vector<std::shared_ptr<BarPanel>>()>;

    static std::shared_ptr<CursorOwnershipDiagnostics> create(Platform& platform, bool enabled,
                                                              VisiblePanels visiblePanels);
    CursorOwnershipDiagnostics(Token, Platform& platform, bool enabled, VisiblePanels visiblePanels);
    ~CursorOwnershipDiagnostics();
    CursorOwnershipDiagnostics(const CursorOwnershipDiagnostics&) = delete;
    CursorOwnershipDiagnostics& operator=(const CursorOwnershipDiagnostics&) = delete;

    // Installs the monitors, only with the switch on.
    void startIfNeeded();
    void stop();

    const std::optional<std::string>& lastLogSignature() const { return lastLogSignature_; }
    Seconds lastLogAt() const { return lastLogAt_; }

  private:
    static constexpr EventMask kEventMask = 0x400062;
    static constexpr Seconds kLogRepeat = 0.35;
    static constexpr double kGrowth = 6;

    void logIfNeeded(const std::string& trigger);

    Platform& platform_;
    const bool enabled_;
    VisiblePanels visiblePanels_;
    MonitorToken localMonitor_ = 0;
    MonitorToken globalMonitor_ = 0;
    std::optional<std::string> lastLogSignature_;
    Seconds lastLogAt_ = 0;
};

}  // namespace qv
