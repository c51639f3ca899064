// xbee-sim-pty's command line. An option is one row of the table in
// options.cpp and, when it sets something, one field here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim_pty {

struct Options {
    std::string state; // --state: the file of the radios' saved settings; empty: none
    std::string link;  // --link: a symbolic link to the terminal; empty: none
    // The coordinator's serial line at start: BD and AP codes, -1 for what
    // its saved settings say.
    int radio_bd = -1;
    int radio_ap = -1;
    // --latency: the simulated FTDI chip's latency timer, ms; 0 for its 16.
    std::uint32_t latency_ms = 0;
    // --nodes and --seed: nodes beyond the default three, and their seed.
    std::size_t nodes = 0;
    std::uint64_t seed = 1;
    bool seeded = false;
    bool power_cycle_on_open = false; // each open powers the radios up anew
    bool xbee3 = false;               // the radios report an XBee 3 Zigbee identity
    bool zcl_devices = false;         // a smart plug and a temperature sensor join too
};

inline constexpr int options_run = -1;

// Parses the command line into options; carries out --help and --version.
// Returns options_run when the simulation is to start, otherwise the exit
// code (0 after --help and --version, 2 after a usage error).
int take_options(int argc, char* argv[], Options& options);

} // namespace sim_pty
