#include "options.h"

#include "cli.h"
#include "radio.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace sim_pty {

namespace {

// What an option does once parsed: false (after a line on standard error)
// when its value cannot be used.
using Apply = bool (*)(Options& options, const char* value, const std::string& name);

struct Row {
    cli::Option option;
    Apply apply; // nullptr for --help and --version, which end the run
};

bool radio_baud(Options& options, const char* value, const std::string& name) {
    for (std::size_t code = 0; code < xbee_sim::baud_rates.size(); ++code) {
        if (std::to_string(xbee_sim::baud_rates[code]) == value) {
            options.radio_bd = static_cast<int>(code);
            return true;
        }
    }
    cli::usage_error(name,
                     "--radio-baud takes 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200");
    return false;
}

bool radio_api(Options& options, const char* value, const std::string& name) {
    if (std::string(value) != "1" && std::string(value) != "2") {
        cli::usage_error(name, "--radio-api takes 1 or 2");
        return false;
    }
    options.radio_ap = value[0] - '0';
    return true;
}

bool latency(Options& options, const char* value, const std::string& name) {
    std::uint64_t ms = 0;
    if (!cli::whole_number(value, 255, ms) || ms < 2) {
        cli::usage_error(name, "--latency takes 2 to 255 milliseconds");
        return false;
    }
    options.latency_ms = static_cast<std::uint32_t>(ms);
    return true;
}

constexpr std::uint64_t most_nodes = 250;

bool nodes(Options& options, const char* value, const std::string& name) {
    std::uint64_t n = 0;
    if (!cli::whole_number(value, most_nodes, n)) {
        cli::usage_error(name, "--nodes takes a number from 0 to 250");
        return false;
    }
    options.nodes = static_cast<std::size_t>(n);
    return true;
}

bool seed(Options& options, const char* value, const std::string& name) {
    if (!cli::whole_number(value, ~std::uint64_t{0} / 10, options.seed)) {
        cli::usage_error(name, "--seed takes a whole number");
        return false;
    }
    options.seeded = true;
    return true;
}

constexpr std::array<Row, 12> rows = {{
    {{"help", 'h', nullptr, "show this help and exit"}, nullptr},
    {{"version", 'V', nullptr, "show the version and exit"}, nullptr},
    {{"state", 's', "FILE", "keep the radios' saved settings (WR) in FILE across runs"},
     [](Options& options, const char* value, const std::string& name) {
         if (*value == '\0') {
             cli::usage_error(name, "--state needs a file name");
             return false;
         }
         options.state = value;
         return true;
     }},
    {{"link", 0, "PATH", "point a symbolic link PATH at the terminal; removed at the end"},
     [](Options& options, const char* value, const std::string& name) {
         if (*value == '\0') {
             cli::usage_error(name, "--link needs a path");
             return false;
         }
         options.link = value;
         return true;
     }},
    {{"radio-baud", 0, "N", "start the radio's line at N baud, over its saved BD"}, radio_baud},
    {{"radio-api", 0, "MODE", "start the radio in API mode 1 or 2, over its saved AP"}, radio_api},
    {{"latency", 0, "MS", "the adapter's latency timer for every client: 2 to 255 ms, not 16"},
     latency},
    {{"nodes", 0, "N", "N nodes more (0 to 250): routers and end devices joined in a deep tree"},
     nodes},
    {{"seed", 0, "N", "with --nodes: the seed the network is drawn from (1)"}, seed},
    {{"power-cycle-on-open", 0, nullptr, "power the radios up anew at each open of the terminal"},
     [](Options& options, const char*, const std::string&) {
         options.power_cycle_on_open = true;
         return true;
     }},
    {{"xbee3", 0, nullptr, "the radios report themselves XBee 3 Zigbee modules (VR, HV, HS)"},
     [](Options& options, const char*, const std::string&) {
         options.xbee3 = true;
         return true;
     }},
    {{"zcl-devices", 0, nullptr, "add a smart plug and a temperature sensor that speak ZCL"},
     [](Options& options, const char*, const std::string&) {
         options.zcl_devices = true;
         return true;
     }},
}};

constexpr const char* summary =
    "Serves the simulated XBee network on a pseudo-terminal and prints its path.";
constexpr const char* epilogue =
    "Point a serial tool at the path (or at --link PATH, which stays the same\n"
    "from run to run), e.g. xbee-console --device PATH. The radios power up once,\n"
    "at start, with the settings WR saved, and stay powered while programs close\n"
    "and open the terminal (--power-cycle-on-open: each open is a power-up). With\n"
    "--state the saved settings are read from FILE at start (a missing FILE means\n"
    "factory settings) and FILE is rewritten at each WR, which answers an error\n"
    "when it could not be; FILE.lock keeps FILE to one simulator. The format is in\n"
    "the manual: man xbee-sim-pty. --nodes adds routers and end devices to the\n"
    "three radios, joined in a tree several hops deep; --zcl-devices two devices\n"
    "of other makers (Home Automation profile, endpoint 1) joined to the\n"
    "coordinator.\n"
    "\n"
    "It serves until SIGINT, SIGTERM or SIGHUP, or until its standard input ends:\n"
    "a pipe or a file at its end; a terminal at Ctrl-D, read only while it runs\n"
    "in the foreground (started with & it serves on); /dev/null is not read.\n"
    "\n"
    "Exit status: 0 when standard input ends, --help and --version; 1 when no\n"
    "pseudo-terminal can be had, the link cannot be made, FILE cannot be read or\n"
    "is not a settings file, or another simulator uses it; 2 for a bad option;\n"
    "128+n after signal n.\n";

} // namespace

int take_options(int argc, char* argv[], Options& options) {
    const std::string name = cli::program_name(argc > 0 ? argv[0] : nullptr);
    std::array<cli::Option, rows.size()> table{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        table[i] = rows[i].option;
    }
    std::vector<cli::Given> given;
    if (!cli::parse(argc, argv, table.data(), table.size(), given)) {
        return cli::exit_usage;
    }
    for (const cli::Given& g : given) {
        if (table[g.option].short_name == 'h') {
            cli::print_help(stdout, name, summary, table.data(), table.size(), epilogue);
            return 0;
        }
        if (table[g.option].short_name == 'V') {
            cli::print_version(stdout, name);
            return 0;
        }
    }
    for (const cli::Given& g : given) {
        if (rows[g.option].apply != nullptr && !rows[g.option].apply(options, g.value, name)) {
            return cli::exit_usage;
        }
    }
    if (options.seeded && options.nodes == 0) {
        return cli::usage_error(name, "--seed needs --nodes");
    }
    return options_run;
}

} // namespace sim_pty
