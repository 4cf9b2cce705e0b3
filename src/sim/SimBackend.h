#pragma once

#include <memory>
#include <string>

#include "platform/Backend.h"

namespace qv {

class Runtime;
class WorldDriver;

// The simulated desktop as the scenario player holds it: the platform the program runs on, the
// world a script drives, and what the user would see.
class SimBackend : public Backend {
  public:
    // A picture of every display as the user sees it, as an SVG document.
    virtual std::string screenshotSvg() = 0;
    virtual WorldDriver& world() = 0;
};

// A simulated desktop whose world starts empty: no display, no other application.
std::unique_ptr<SimBackend> makeSimBackend(Runtime& runtime);

}  // namespace qv
