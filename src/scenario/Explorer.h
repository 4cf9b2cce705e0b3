#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace qv {

struct ExploreOptions {
    uint64_t seed = 0;
    int steps = 300;
    std::filesystem::path outDir = "quillvorn-explore";
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // How many replays shrinking a failing run may take.
    int shrinkReplays = 400;
};

// One explored run as it was played: every script line, the action each belongs to (0 for the
// world built before the first), and how it ended: 0 when every check held, else the exit code of
// the failing line, which is the last one played, with its message and what tells its failure from
// others ("STEP | KIND").
struct ExploredRun {
    std::vector<std::string> lines;
    std::vector<int> actions;
    int code = 0;
    std::string message;
    std::string signature;
};

// Plays the run of a seed; with a path, writes each line there as it is played, so that a run that
// brings the whole program down still leaves its script.
ExploredRun playExplored(uint64_t seed, int steps, const std::filesystem::path& script = {});

// Removes lines and groups of lines of a failing run while its last line still fails the same way;
// at most `replays` plays. The lines kept, in order.
std::vector<std::string> shrinkExplored(const ExploredRun& run, int replays);

// Plays a seed; on a failure writes DIR/seed-SEED.scenario (shrunk) beside the whole run
// (DIR/seed-SEED-full.scenario) and tells where. 0 when every check held, 1 at a failing check or
// step, 3 for an internal error.
int explore(const ExploreOptions& options);

}  // namespace qv
