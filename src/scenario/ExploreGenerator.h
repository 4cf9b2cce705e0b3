#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scenario/SeededRandom.h"

namespace qv {

class ScenarioContext;

// One action of an explored run: the script lines that play it, in order.
using ScriptLines = std::vector<std::string>;

// Makes an explored run's script as it is played: a world built from the seed, then actions of the
// world, the user and the clock chosen among those the world and the bars allow at that moment,
// with the oracles' checks after every user action and at random quiet moments.
class ExploreGenerator {
  public:
    ExploreGenerator(uint64_t seed, int actions);

    // The lines that build the world and start the program.
    ScriptLines world();
    // The next action as the running program and the world stand now; empty once the run is done.
    ScriptLines next(ScenarioContext& ctx);

    // The checks at a quiet moment.
    static ScriptLines quietChecks();
    // The action the lines last given belong to (an action's later lines are made once its first
    // ones were played).
    int action() const { return played_; }

  private:
    ScriptLines worldAction(ScenarioContext& ctx);
    ScriptLines userAction(ScenarioContext& ctx);
    ScriptLines clock();
    // A title no window has had: short, long, right-to-left or with emoji.
    std::string freshTitle();
    std::string freshApplication(ScenarioContext& ctx);
    ScriptLines retitles(uint32_t windowID, const std::string& title, size_t times, const std::string& quiet);

    // The rest of an action that reads what its first lines did (a menu they opened).
    std::function<ScriptLines(ScenarioContext&)> continuation_;
    SeededRandom random_;
    int actions_;
    int played_ = 0;
    int titles_ = 0;
    // Faults the run ends by itself: applications hung or refusing writes, until which action.
    std::map<std::string, int> hungUntil_;
    std::map<std::string, int> refusingUntil_;
    std::vector<std::string> unplugged_;  // displays unplugged, by name, last at the end
};

// A word of a script: quoted, with \" and \\ inside, unless it is a plain word.
std::string scriptWord(const std::string& text);

}  // namespace qv
