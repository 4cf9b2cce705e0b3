#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qv {

struct StepRow;
struct StepCall;
class ManualRuntime;
class SimBackend;
class ScenarioContext;

struct ScenarioRunOptions {
    std::string fileName;          // shown in messages as FILE:LINE
    std::filesystem::path outDir;  // where screenshots go
    std::ostream* out = nullptr;   // what was played
    std::ostream* err = nullptr;   // why it stopped
};

// Plays a script on a fresh world under the virtual clock: 0 when every expectation held, 1 at the
// first that failed, at a step naming something absent or at one after which the program never
// settles, 2 for a script that cannot be run as written or screenshots that cannot be written, 3
// when the program or the player itself failed (an internal error).
int runScenario(const std::string& script, const ScenarioRunOptions& options);
// The same with steps of the caller's own.
int runScenario(const std::string& script, const ScenarioRunOptions& options,
                const std::vector<StepRow>& table);

// A fresh world under the virtual clock on which steps are played one at a time, as a script plays
// them: each followed by everything due at that moment, and the program's process ended once it
// has quit.
class ScenarioSession {
  public:
    ScenarioSession(std::filesystem::path outDir, std::ostream& out);
    ~ScenarioSession();
    ScenarioSession(const ScenarioSession&) = delete;
    ScenarioSession& operator=(const ScenarioSession&) = delete;

    ScenarioContext& context() { return *context_; }
    ManualRuntime& runtime() { return *runtime_; }
    // Throws as the step does; a step that does more than look, after the program quit, fails.
    void play(const StepCall& step);

  private:
    std::unique_ptr<ManualRuntime> runtime_;
    std::unique_ptr<SimBackend> backend_;
    std::unique_ptr<ScenarioContext> context_;
};

// How a step's exception ends a play: 1 for a broken expectation, a step naming something absent
// or a program that never settled, 2 for a fault of the script, 3 for an internal error; the
// message after "FILE:LINE: ".
struct StepOutcome {
    int code = 0;
    std::string message;
    int line = 0;  // a script fault's own line, when it names one
};
StepOutcome outcomeOf(std::exception_ptr error, const StepCall* step);

// The built-in demonstration played by the program without arguments.
const std::string& demoScenario();

}  // namespace qv
