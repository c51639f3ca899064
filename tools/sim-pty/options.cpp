#include "options.h"

#include "cli.h"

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

constexpr std::array<Row, 3> rows = {{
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
}};

constexpr const char* summary =
    "Serves the simulated XBee network on a pseudo-terminal and prints its path.";
constexpr const char* epilogue =
    "Runs until its standard input closes. Point a serial tool at the path, e.g.\n"
    "xbee-console --device PATH. Each open of the terminal powers the radios up\n"
    "anew, with the settings WR saved. With --state those are read from FILE at\n"
    "start (a missing FILE means factory settings) and FILE is rewritten at each\n"
    "WR; its format is described in the README of tools/sim-pty.\n"
    "\n"
    "Exit status: 0 when standard input closes, --help and --version; 1 when no\n"
    "pseudo-terminal can be had or FILE cannot be read or is not a settings\n"
    "file; 2 for a bad option; 128+n after signal n.\n";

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
    return options_run;
}

} // namespace sim_pty
