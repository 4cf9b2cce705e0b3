/*
 * Checks resolveFocus, which decides which window to publish as focused while a window asked for
 * earlier (pending) may not yet match the focus the system reports. The table covers no pending
 * window, a confirmed one, one whose window is not tracked, one kept because the reported focus is
 * empty, unknown or belongs to the same application, and one dropped for a different application.
 */
#include <gtest/gtest.h>

#include "model/FocusRules.h"

namespace qv {
namespace {

const std::string kEditor = "com.example.editor";
const std::string kMail = "com.example.mail";

TEST(FocusRules, APendingFocusHoldsWhileTheSystemReportsNoneOrTheSameApplication) {
    std::map<uint32_t, TrackedWindow> windows;
    // Builds the tracked windows keyed by id; a window without a bundle identifier is compared by
    // its application name instead.
    auto add = [&](uint32_t id, std::optional<std::string> bundle, std::string name) {
        TrackedWindow w;
        w.windowID = id;
        w.bundleIdentifier = std::move(bundle);
        w.appName = std::move(name);
        windows[id] = w;
    };
    add(1, kEditor, "Editor");
    add(2, kEditor, "Editor");
    add(3, kMail, "Mail");
    add(4, std::nullopt, "Plain");
    add(5, std::nullopt, "Plain");  // another process of the same name

    struct Case {
        // The pending window, the system's reported focus, the expected published window and the
        // pending window expected to survive the call.
        std::optional<uint32_t> pending, store, published, pendingAfter;
        std::string reason;
    };
    // The pk part of a reason names the application key of the pending window, here the editor's
    // bundle identifier.
    const std::string samePK = "pending-preserved-same-app pk=" + kEditor;
    const std::vector<Case> cases = {
        {std::nullopt, 3, 3, std::nullopt, "store(no-pending)"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "store(no-pending)"},
        {2, 2, 2, std::nullopt, "pending-confirmed"},
        {9, 3, 3, std::nullopt, "pending-abandoned-missing-window"},
        {2, std::nullopt, 2, 2, samePK},
        {2, 42, 2, 2, samePK},  // the system's focus is a window the store does not know
        {2, 1, 2, 2, samePK},
        {4, 5, 4, 4, "pending-preserved-same-app pk=Plain"},
        {2, 3, 3, std::nullopt, "pending-abandoned-different-app pk=" + kEditor},
    };
    // Each case checks the published window, what stays pending and the exact reason string, which
    // also labels failures.
    for (const Case& c : cases) {
        auto d = resolveFocus(c.pending, c.store, windows);
        EXPECT_EQ(d.published, c.published) << c.reason;
        EXPECT_EQ(d.pendingAfterwards, c.pendingAfter) << c.reason;
        EXPECT_EQ(d.reason, c.reason);
    }
}

}  // namespace
}  // namespace qv
