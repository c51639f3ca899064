// The terminal's command line, one table of options for the parser and the
// help alike; --device and the simulated radio's options only on the back
// ends that have them. Without options the terminal runs as it always has.
#include "entry.h"

#include "adapter_choice.h"
#include "cli.h"
#include "d2xx.h"
#include "device_path.h"
#include "main.h"
#include "operator.h"
#include "operator_notes.h"
#include "radio_port.h"
#include "settings.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where an option exists: on every back end, on those that open a serial
// device by its path, or on those with a simulated radio.
enum class Where { everywhere, device_paths, radio_port };

// A value that names a file or device must not be empty.
enum class Check { any, path };

// One option: its name and help, the field it fills (a flag's or a
// value's), and what the command line checks of it.
struct ConsoleOption {
    cli::Option option;
    bool OperatorOptions::*flag;
    const char* OperatorOptions::*value;
    Check check;
    Where where;
};

constexpr ConsoleOption flag(bool OperatorOptions::*field, const char* long_name, char short_name,
                             const char* help) {
    return {{long_name, short_name, nullptr, help}, field, nullptr, Check::any, Where::everywhere};
}

constexpr ConsoleOption value(const char* OperatorOptions::*field, const char* long_name,
                              char short_name, const char* argument, const char* help,
                              Check check = Check::any, Where where = Where::everywhere) {
    return {{long_name, short_name, argument, help}, nullptr, field, check, where};
}

constexpr ConsoleOption on_radio(ConsoleOption option) {
    option.where = Where::radio_port;
    return option;
}

using O = OperatorOptions;
constexpr std::array<ConsoleOption, 44> console_options = {{
    flag(&O::help, "help", 'h', "show this help and exit"),
    flag(&O::version, "version", 'V', "show the version and exit"),
    flag(&O::list, "list", 'l', "list the adapters attached and exit"),
    value(&O::serial, "serial", 's', "SERIAL", "open the adapter with this USB serial number"),
    value(&O::device, "device", 'd', "PATH",
          "open this serial device (or DEVICE, the argument): a ttyUSBn, a /dev/serial/by-id/ "
          "link, a pseudo-terminal",
          Check::path, Where::device_paths),
    value(&O::config, "config", 'c', "FILE", "read the targets from FILE instead of xbee_adr.cfg",
          Check::path),
    flag(&O::decode, "decode", 0, "add lines of decoded values (marked \"= \") to the frames"),
    flag(&O::discover, "discover", 0, "discover the nodes (ND), print a table of them and exit"),
    flag(&O::write_config, "write-config", 0,
         "with --discover: write the first three nodes to the address file"),
    value(&O::pick, "pick", 0, "NI,NI,NI",
          "with --write-config: write these nodes, in this order, instead"),
    value(&O::log, "log", 0, "FILE",
          "append the session, time-stamped, to FILE: what is shown and typed", Check::path),
    value(&O::baud, "baud", 0, "N",
          "line speed: 1200 to 115200 (the radio's BD 0 to 7), instead of 9600"),
    value(&O::api, "api", 0, "MODE", "API mode 1 (the default) or 2 (escaped), as the radio's AP"),
    value(&O::latency, "latency", 0, "MS",
          "set the adapter's latency timer: 2 to 255 ms (1 where chip and driver allow)"),
    flag(&O::no_edit, "no-edit", 0, "read the prompt's lines without line editing"),
    flag(&O::lines, "lines", 0, "each input line is one word, blanks included (text: 84 bytes)"),
    value(&O::timeout, "timeout", 0, "SECONDS", "wait 1 to 60 seconds for an answer, instead of 6"),
    flag(&O::reconnect, "reconnect", 0, "when the adapter is gone, wait for it to return"),
    flag(&O::live, "live", 0, "show frames as they arrive, also while you type; no clears"),
    flag(&O::monitor, "monitor", 0, "no prompt: show every frame as it arrives until stopped"),
    value(&O::duration, "duration", 0, "SECONDS",
          "with --monitor: stop after SECONDS and exit 0; with --throughput: send for SECONDS, "
          "not 10"),
    flag(&O::timestamps, "timestamps", 0, "begin each count line with the local time"),
    flag(&O::no_clear, "no-clear", 0, "no screen clear before a word; a line end instead"),
    on_radio(value(&O::radio_baud, "radio-baud", 0, "N",
                   "start the simulated radio's line at N baud, over its saved BD")),
    on_radio(value(&O::radio_api, "radio-api", 0, "MODE",
                   "start the simulated radio in API mode 1 or 2, over its saved AP")),
    flag(&O::deep, "deep", 0,
         "with --discover: the routers' tables too: links and routes (in 15 s + 2 s per node "
         "found)"),
    value(&O::map, "map", 0, "FILE",
          "with --deep: draw the network in FILE (.dot, or .svg/.png by dot)", Check::path),
    value(&O::map_links, "map-links", 0, "LINKS",
          "with --map: draw every neighbour link (all, the default) or parent and child alone "
          "(tree)"),
    flag(&O::json, "json", 0,
         "with --monitor, --live, --discover or --settings: JSON on standard output, nothing "
         "else"),
    on_radio(value(&O::nodes, "nodes", 0, "N",
                   "simulate N nodes more (0 to 250): routers and end devices in a deep tree")),
    on_radio(value(&O::seed, "seed", 0, "N",
                   "with --nodes: the seed the simulated network is drawn from (1)")),
    flag(&O::settings, "settings", 0,
         "read every setting of the radio, print them in one table and exit"),
    value(&O::target, "target", 0, "N",
          "with --settings or a profile: target N (2, 3 or 4, or 2,4 or 2-4); with "
          "--range-test or --throughput: 0 (the coordinator) or 2 to 4"),
    flag(&O::all_nodes, "all-nodes", 0, "with --settings or a profile: every node discovery finds"),
    value(&O::save_profile, "save-profile", 0, "FILE", "read the settings and save them to FILE",
          Check::path),
    value(&O::apply_profile, "apply-profile", 0, "FILE",
          "list what FILE's settings would change; write with --yes", Check::path),
    flag(&O::yes, "yes", 0, "with --apply-profile: write the changes, then AC and WR"),
    flag(&O::yes_network, "yes-network", 0,
         "with --yes: also ID, SC, ZS, CE, EE, EO and keys of remote nodes"),
    flag(&O::range_test, "range-test", 0,
         "send numbered packets to a target's loopback and back: what returns, RSSI, "
         "round trip; exit"),
    value(&O::count, "count", 0, "N", "with --range-test: send N packets (1 to 10000), not 100"),
    value(&O::interval, "interval", 0, "MS",
          "with --range-test: start a packet every MS ms (1 to 60000), not 200"),
    value(&O::size, "size", 0, "BYTES",
          "with --range-test or --throughput: 4 to 84 payload bytes, not 32 or 84"),
    flag(&O::remote_rssi, "remote-rssi", 0,
         "with --range-test: read the target's RSSI after each packet, not every fifth"),
    flag(&O::throughput, "throughput", 0,
         "send loopback packets to a target back to back: the payload rate each way beside "
         "the line's limit; exit"),
}};

// Each row fills one field, a flag's without a value or a value's with one.
constexpr bool rows_well_formed() {
    for (const ConsoleOption& row : console_options) {
        const bool takes_value = row.option.argument != nullptr;
        if ((row.flag != nullptr) == (row.value != nullptr) ||
            (row.value != nullptr) != takes_value) {
            return false;
        }
    }
    return true;
}
static_assert(rows_well_formed());

bool available(Where where) {
    return where == Where::everywhere ||
           (where == Where::device_paths ? device_paths_supported : radio_port_supported);
}

constexpr const char* summary =
    "A console terminal for an XBee radio in API mode behind an FTDI USB adapter.";
// Its examples name the program as it was started: NAME stands for it.
constexpr const char* epilogue =
    "At the prompt: ++XX[value] a local AT command, ##XX[value] a remote one for\n"
    "the current target, #0 to #4 choose the target, + polls for received data,\n"
    "- clears the screen, # quits; any other word is sent to the target as text.\n"
    "With --lines each line is one word: text with blanks, or exactly one of these.\n"
    "\n"
    "The adapter's latency timer is 16 ms from the factory and kept without\n"
    "--latency; a lower latency timer makes answers come sooner; 2 ms is a good\n"
    "value for this terminal.\n"
    "\n"
    "At a terminal, --live shows each frame as it comes:\n"
    "  NAME --live --decode\n"
    "A capture left running:\n"
    "  NAME --monitor --decode --log capture.log\n"
    "\n"
    "Exit status: 0 after the quit command, --help, --version and a --list with\n"
    "adapters; 1 when the start-up fails or the adapter is gone; 2 for a bad option;\n"
    "128+n after signal n.\n"
    "The manual: man NAME\n";

std::string epilogue_of(const std::string& name) {
    std::string text = epilogue;
    for (std::size_t at; (at = text.find("NAME")) != std::string::npos;) {
        text.replace(at, 4, name);
    }
    return text;
}

SettingsAsked settings_asked(const OperatorOptions& o) {
    return {o.target != nullptr ? targets_of(o.target) : 0u,
            o.all_nodes,
            o.save_profile,
            o.apply_profile,
            o.yes,
            o.yes_network};
}

// Null when the options of the settings go together.
const char* settings_options_problem(const OperatorOptions& o) {
    const bool run = o.settings || o.save_profile != nullptr || o.apply_profile != nullptr;
    // --target is shared with --range-test, which checks its own values.
    if (!run && !o.range_test && !o.throughput && o.target != nullptr) {
        return "--target needs --settings, a profile, --range-test or --throughput";
    }
    if (run && o.target != nullptr && targets_of(o.target) == 0) {
        return "--target takes 2, 3 or 4, a list like 2,4 or a range like 2-4";
    }
    if (!run && (o.all_nodes || o.yes || o.yes_network)) {
        return "--all-nodes, --yes and --yes-network need --settings or a profile";
    }
    if (run && (o.discover || o.monitor || o.range_test || o.throughput)) {
        return "--settings and the profiles are runs of their own, not with --discover, "
               "--monitor, --range-test or --throughput";
    }
    if (o.json && o.apply_profile != nullptr) {
        return "--json is for --settings and --save-profile, not --apply-profile";
    }
    if (run && o.reconnect) {
        return "--reconnect is for the terminal, not for --settings";
    }
    if (const char* problem = settings_problem(settings_asked(o)); problem != nullptr) {
        return problem;
    }
    if (o.yes_network && !o.yes) {
        return "--yes-network needs --yes";
    }
    return nullptr;
}

// An FT_OpenEx serial number fits D2XX's 16-byte buffer with its NUL.
constexpr std::size_t longest_serial = FT_SERIAL_NUMBER_SIZE - 1;

} // namespace

int take_options(int argc, char* argv[]) {
    const std::string name = cli::program_name(argc > 0 ? argv[0] : nullptr);
    set_program_name(name);
    watch_standard_output();

    std::vector<cli::Option> table;
    std::vector<const ConsoleOption*> rows;
    for (const ConsoleOption& row : console_options) {
        if (available(row.where)) {
            table.push_back(row.option);
            rows.push_back(&row);
        }
    }
    std::vector<cli::Given> given;
    std::vector<const char*> operands;
    if (!cli::parse(argc, argv, table.data(), table.size(), given,
                    device_paths_supported ? &operands : nullptr)) {
        return cli::exit_usage;
    }

    OperatorOptions chosen{};
    for (const cli::Given& g : given) {
        const ConsoleOption& row = *rows[g.option];
        if (row.flag != nullptr) {
            chosen.*row.flag = true;
        } else {
            chosen.*row.value = g.value; // the last one counts, as in most GNU tools
        }
    }
    if (chosen.help) {
        cli::print_help(stdout, name, summary, table.data(), table.size(),
                        epilogue_of(name).c_str(), device_paths_supported ? "[DEVICE]" : nullptr);
        return 0;
    }
    if (chosen.version) {
        cli::print_version(stdout, name);
        return 0;
    }
    // The device as the argument, as serial terminals take it: --device PATH.
    if (operands.size() > 1) {
        return cli::usage_error(name, std::string("one device at most; '") + operands[1] +
                                          "' is one too many");
    }
    if (!operands.empty()) {
        if (chosen.device != nullptr || chosen.serial != nullptr) {
            return cli::usage_error(name, std::string("the device '") + operands[0] +
                                              "' and --device or --serial all choose the "
                                              "adapter; give one");
        }
        chosen.device = operands[0];
    }
    if (chosen.serial != nullptr && chosen.device != nullptr) {
        return cli::usage_error(name, "--serial and --device both choose the adapter; give one");
    }
    if (chosen.serial != nullptr &&
        (*chosen.serial == 0 || std::strlen(chosen.serial) > longest_serial)) {
        return cli::usage_error(name, "a serial number has 1 to " + std::to_string(longest_serial) +
                                          " characters");
    }
    for (const ConsoleOption& row : console_options) {
        const char* given_value = row.value != nullptr ? chosen.*row.value : nullptr;
        if (row.check == Check::path && given_value != nullptr && *given_value == 0) {
            return cli::usage_error(name,
                                    std::string("--") + row.option.long_name + " needs a path");
        }
    }
    if (const char* problem = operator_options_problem(chosen); problem != nullptr) {
        return cli::usage_error(name, problem);
    }
    if (const char* problem = settings_options_problem(chosen); problem != nullptr) {
        return cli::usage_error(name, problem);
    }
    if (chosen.list) {
        return list_adapters();
    }
    if (chosen.settings || chosen.save_profile != nullptr || chosen.apply_profile != nullptr) {
        settings_choose(settings_asked(chosen));
    }
    if (chosen.serial != nullptr) {
        choose_serial_number(chosen.serial);
    }
    if (chosen.device != nullptr) {
        choose_device_path(chosen.device);
    }
    if (chosen.config != nullptr) {
        address_file = chosen.config;
    }
    if (!operator_start(chosen, argc, argv)) {
        return 1;
    }
    return options_run;
}
