#pragma once

// What the explorer's generator shares between its files: the applications a world draws from, the
// words of its script lines, and the world as it reads it now.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scenario/Context.h"
#include "scenario/ExploreGenerator.h"

namespace qv::explore {

struct PoolApp {
    const char* name;
    const char* bundle;
};

// The applications a world draws from; Finder is the system's own, which a desktop without a
// window brings forward.
inline const std::vector<PoolApp> kApps = {
    {"Finder", "com.apple.finder"},        {"Atlas", "com.example.atlas"},
    {"Harbor Mail", "com.example.harbor"}, {"Quill Notes", "com.example.quill"},
    {"Ledger", "com.example.ledger"},      {"Compass", "com.example.compass"},
    {"Canvas", "com.example.canvas"},      {"Relay", "com.example.relay"},
    {"Orbit", "com.example.orbit"},        {"Pixel", "com.example.pixel"},
    {"Archive", "com.example.archive"},    {"Beacon", "com.example.beacon"},
    {"Meridian", "com.example.meridian"},  {"Terminal Deck", "com.example.deck"},
};

inline std::string number(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

inline std::string join(std::initializer_list<std::string> words) {
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
    return line;
}

inline ScriptLines userChecks() {
    return {"expect main-held-at-most 0", "expect nothing-left-open"};
}

inline void append(ScriptLines& to, const ScriptLines& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The world as the generator reads it now.
struct Snapshot {
    std::vector<WorldDisplay> displays;
    std::vector<WorldApplication> apps;
    std::vector<WorldWindow> windows;
    std::map<int32_t, std::string> appName;

    explicit Snapshot(ScenarioContext& ctx)
        : displays(ctx.world.displays()), apps(ctx.world.applications()), windows(ctx.world.windows()) {
        for (const WorldApplication& a : apps) appName[a.pid] = a.name;
    }
    // Windows whose title names them alone.
    std::vector<const WorldWindow*> namedWindows() const {
        std::map<std::string, int> count;
        for (const WorldWindow& w : windows) ++count[w.title];
        std::vector<const WorldWindow*> out;
        for (const WorldWindow& w : windows) {
            if (count[w.title] == 1 && !w.title.empty() && appName.contains(w.pid)) out.push_back(&w);
        }
        return out;
    }
    std::vector<std::string> regularApps() const {
        std::vector<std::string> out;
        for (const WorldApplication& a : apps) {
            if (a.policy == ActivationPolicy::regular) out.push_back(a.name);
        }
        return out;
    }
    // Script references of the ordinary desktops, with their display, and which are shown.
    struct Desktop {
        std::string ref;
        const WorldDisplay* display;
        uint64_t id;
        bool active;
    };
    std::vector<Desktop> ordinary(ScenarioContext& ctx) const {
        std::vector<Desktop> out;
        for (const WorldDisplay& d : displays) {
            for (const WorldDesktop& k : d.desktops) {
                if (!k.fullScreen) out.push_back({ctx.desktopReference(k.id), &d, k.id, k.active});
            }
        }
        return out;
    }
};

}  // namespace qv::explore
