// Runs a terminal built on the scripted adapter (or its tapped twin on the
// simulated network) as a person would, in a folder of its own with a script
// on standard input, and kills it if it does not end in time: a hang must
// fail a test, not stall the suite. The scenario, the writes and a tap's file
// live in that folder too.
#pragma once

#include "hex.h"

#include <optional>
#include <string>
#include <vector>

struct Session {
    std::string scenario;                        // scripted adapter directives
    std::optional<std::string> address_file{""}; // no file when empty
    std::string input;                           // standard input
    unsigned pause_ms = 0;                       // what the tapped twin lets pass over each word
    std::vector<std::string> arguments = {};     // the program's command-line arguments
};

struct Outcome {
    std::string out;
    std::string err;
    int exit_code = -1; // -1 unless it exited
    int signal = 0;     // the signal that ended it, if one did
    std::string writes; // every frame written, one line of hex each
    std::string tap;    // every byte read from the adapter, where a tap records them
};

// The time limit is in real seconds; the program's own clock is virtual.
Outcome run_session(const std::string& program, const Session& session, unsigned time_limit = 30);

// Scenario directives (format in scripted_adapter.h), one line each.
std::string reply(const Bytes& bytes, unsigned delay = 5, unsigned chunk = 0, unsigned gap = 0);
std::string arrive(unsigned tick, const Bytes& bytes);
