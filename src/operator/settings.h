// The radio's configuration as one job: every readable parameter of a node
// read into one table, a profile of its settings saved to a file, and a
// profile applied to one node, to targets of the address file or to every
// node discovery finds. Standard output carries the tables and results,
// standard error the progress (at a terminal) and the problems.
#pragma once

#include <cstddef>

// Which nodes a run is for: the local radio, targets of the address file
// (a bit per target #2 to #4), or every node discovery finds.
struct SettingsAsked {
    unsigned targets; // bit n: target #n
    bool all_nodes;
    const char* save_profile; // null unless given; likewise apply_profile
    const char* apply_profile;
    bool yes;         // write, not only list the differences
    bool yes_network; // write the network's settings to remote nodes too
};

// "2", "2,4" or "2-4" as target bits; 0 when text is none of these.
unsigned targets_of(const char* text);

// A usage problem of these options together, or null.
const char* settings_problem(const SettingsAsked& asked);

// Takes the options over: the run is then one of these (entry.h).
void settings_choose(const SettingsAsked& asked);

// The run on the adapter opened as ftHandle, targets loaded; its exit code.
int settings_job(const SettingsAsked& asked);

// How many local queries are sent before their answers: see settings.cpp.
inline constexpr std::size_t local_in_flight = 4;
