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

enum Key : std::size_t {
    help,
    version,
    list,
    serial,
    device,
    config,
    decode,
    discover,
    write_config,
    pick,
    log,
    baud,
    api,
    latency,
    no_edit,
    lines,
    timeout,
    reconnect,
    live,
    monitor,
    duration,
    timestamps,
    no_clear,
    radio_baud,
    radio_api,
    deep,
    map,
    nodes,
    seed,
    settings,
    target,
    all_nodes,
    save_profile,
    apply_profile,
    yes,
    yes_network,
};

struct ConsoleOption {
    Key key;
    cli::Option option;
};
constexpr std::array<ConsoleOption, 36> console_options = {{
    {help, {"help", 'h', nullptr, "show this help and exit"}},
    {version, {"version", 'V', nullptr, "show the version and exit"}},
    {list, {"list", 'l', nullptr, "list the adapters attached and exit"}},
    {serial, {"serial", 's', "SERIAL", "open the adapter with this USB serial number"}},
    {device,
     {"device", 'd', "PATH",
      "open this serial device (or DEVICE, the argument): a ttyUSBn, a /dev/serial/by-id/ "
      "link, a pseudo-terminal"}},
    {config, {"config", 'c', "FILE", "read the targets from FILE instead of xbee_adr.cfg"}},
    {decode, {"decode", 0, nullptr, "add lines of decoded values (marked \"= \") to the frames"}},
    {discover, {"discover", 0, nullptr, "discover the nodes (ND), print a table of them and exit"}},
    {write_config,
     {"write-config", 0, nullptr,
      "with --discover: write the first three nodes to the address file"}},
    {pick,
     {"pick", 0, "NI,NI,NI", "with --write-config: write these nodes, in this order, instead"}},
    {log, {"log", 0, "FILE", "append the session, time-stamped, to FILE: what is shown and typed"}},
    {baud, {"baud", 0, "N", "line speed: 1200 to 115200 (the radio's BD 0 to 7), instead of 9600"}},
    {api, {"api", 0, "MODE", "API mode 1 (the default) or 2 (escaped), as the radio's AP"}},
    {latency,
     {"latency", 0, "MS",
      "set the adapter's latency timer: 2 to 255 ms (1 where chip and driver allow)"}},
    {no_edit, {"no-edit", 0, nullptr, "read the prompt's lines without line editing"}},
    {lines, {"lines", 0, nullptr, "each input line is one word, blanks included (text: 84 bytes)"}},
    {timeout, {"timeout", 0, "SECONDS", "wait 1 to 60 seconds for an answer, instead of 6"}},
    {reconnect, {"reconnect", 0, nullptr, "when the adapter is gone, wait for it to return"}},
    {live, {"live", 0, nullptr, "show frames as they arrive, also while you type; no clears"}},
    {monitor, {"monitor", 0, nullptr, "no prompt: show every frame as it arrives until stopped"}},
    {duration, {"duration", 0, "SECONDS", "with --monitor: stop after SECONDS and exit 0"}},
    {timestamps, {"timestamps", 0, nullptr, "begin each count line with the local time"}},
    {no_clear, {"no-clear", 0, nullptr, "no screen clear before a word; a line end instead"}},
    {radio_baud,
     {"radio-baud", 0, "N", "start the simulated radio's line at N baud, over its saved BD"}},
    {radio_api,
     {"radio-api", 0, "MODE", "start the simulated radio in API mode 1 or 2, over its saved AP"}},
    {deep,
     {"deep", 0, nullptr,
      "with --discover: the routers' tables too: links and routes (in 15 s + 2 s per node found)"}},
    {map, {"map", 0, "FILE", "with --deep: draw the network in FILE (.dot, or .svg/.png by dot)"}},
    {nodes,
     {"nodes", 0, "N", "simulate N nodes more (0 to 250): routers and end devices in a deep tree"}},
    {seed, {"seed", 0, "N", "with --nodes: the seed the simulated network is drawn from (1)"}},
    {settings,
     {"settings", 0, nullptr, "read every setting of the radio, print them in one table and exit"}},
    {target,
     {"target", 0, "N", "with --settings or a profile: target N (2, 3 or 4, or 2,4 or 2-4)"}},
    {all_nodes,
     {"all-nodes", 0, nullptr, "with --settings or a profile: every node discovery finds"}},
    {save_profile, {"save-profile", 0, "FILE", "read the settings and save them to FILE"}},
    {apply_profile,
     {"apply-profile", 0, "FILE", "list what FILE's settings would change; write with --yes"}},
    {yes, {"yes", 0, nullptr, "with --apply-profile: write the changes, then AC and WR"}},
    {yes_network,
     {"yes-network", 0, nullptr,
      "with --yes: also ID, SC, ZS, CE, EE, EO and keys of remote nodes"}},
}};

constexpr const char* summary =
    "A console terminal for an XBee radio in API mode behind an FTDI USB adapter.";
constexpr const char* epilogue =
    "At the prompt: ++XX[value] a local AT command, ##XX[value] a remote one for the\n"
    "current target, #0 to #4 choose the target, + polls for received data, - clears\n"
    "the screen, # quits; any other word is sent to the target as text.\n"
    "With --lines each line is one word: text with blanks, or exactly one of these.\n"
    "\n"
    "The adapter's latency timer is 16 ms from the factory and kept without --latency;\n"
    "a lower latency timer makes answers come sooner; 2 ms is a good value for this terminal\n"
    "\n"
    "At a terminal, --live shows each frame as it comes: xbee-console --live --decode\n"
    "A capture left running: xbee-console --monitor --decode --log capture.log\n"
    "\n"
    "Exit status: 0 after the quit command, --help, --version and a --list with\n"
    "adapters; 1 when the start-up fails or the adapter is gone; 2 for a bad option;\n"
    "128+n after signal n.\n"
    "The manual: man xbee-console\n";

// An FT_OpenEx serial number fits D2XX's 16-byte buffer with its NUL.
constexpr std::size_t longest_serial = FT_SERIAL_NUMBER_SIZE - 1;

} // namespace

int take_options(int argc, char* argv[]) {
    const std::string name = cli::program_name(argc > 0 ? argv[0] : nullptr);
    set_program_name(name);

    std::vector<cli::Option> table;
    std::vector<Key> keys;
    for (const ConsoleOption& entry : console_options) {
        const bool radio = entry.key == radio_baud || entry.key == radio_api ||
                           entry.key == nodes || entry.key == seed;
        if ((entry.key != device || device_paths_supported) && (!radio || radio_port_supported)) {
            table.push_back(entry.option);
            keys.push_back(entry.key);
        }
    }
    std::vector<cli::Given> given;
    std::vector<const char*> operands;
    if (!cli::parse(argc, argv, table.data(), table.size(), given,
                    device_paths_supported ? &operands : nullptr)) {
        return cli::exit_usage;
    }

    std::array<const char*, console_options.size()> value{};
    std::array<bool, console_options.size()> seen{};
    for (const cli::Given& g : given) {
        const Key key = keys[g.option];
        seen[key] = true;
        value[key] = g.value; // the last one counts, as in most GNU tools
    }
    if (seen[help]) {
        cli::print_help(stdout, name, summary, table.data(), table.size(), epilogue,
                        device_paths_supported ? "[DEVICE]" : nullptr);
        return 0;
    }
    if (seen[version]) {
        cli::print_version(stdout, name);
        return 0;
    }
    // The device as the argument, as serial terminals take it: --device PATH.
    if (operands.size() > 1) {
        return cli::usage_error(name, std::string("one device at most; '") + operands[1] +
                                          "' is one too many");
    }
    if (!operands.empty()) {
        if (seen[device] || seen[serial]) {
            return cli::usage_error(name, std::string("the device '") + operands[0] +
                                              "' and --device or --serial all choose the "
                                              "adapter; give one");
        }
        seen[device] = true;
        value[device] = operands[0];
    }
    if (seen[serial] && seen[device]) {
        return cli::usage_error(name, "--serial and --device both choose the adapter; give one");
    }
    if (seen[serial] && (*value[serial] == 0 || std::strlen(value[serial]) > longest_serial)) {
        return cli::usage_error(name, "a serial number has 1 to " + std::to_string(longest_serial) +
                                          " characters");
    }
    for (const Key key : {device, config, log, map, save_profile, apply_profile}) {
        if (seen[key] && *value[key] == 0) {
            return cli::usage_error(
                name, std::string("--") + console_options[key].option.long_name + " needs a path");
        }
    }
    const OperatorOptions chosen = {
        seen[decode],    seen[discover],   seen[write_config], seen[no_edit],    seen[lines],
        seen[reconnect], value[pick],      value[log],         value[baud],      value[api],
        value[latency],  value[timeout],   value[radio_baud],  value[radio_api], seen[deep],
        value[map],      value[nodes],     value[seed],        seen[live],       seen[monitor],
        value[duration], seen[timestamps], seen[no_clear]};
    if (const char* problem = operator_options_problem(chosen); problem != nullptr) {
        return cli::usage_error(name, problem);
    }
    const SettingsAsked settings_asked = {value[target] != nullptr ? targets_of(value[target]) : 0u,
                                          seen[all_nodes],
                                          value[save_profile],
                                          value[apply_profile],
                                          seen[yes],
                                          seen[yes_network]};
    const bool settings_run = seen[settings] || seen[save_profile] || seen[apply_profile];
    if (value[target] != nullptr && settings_asked.targets == 0) {
        return cli::usage_error(name,
                                "--target takes 2, 3 or 4, a list like 2,4 or a range like 2-4");
    }
    if (!settings_run && (seen[target] || seen[all_nodes] || seen[yes] || seen[yes_network])) {
        return cli::usage_error(
            name, "--target, --all-nodes, --yes and --yes-network need --settings or a profile");
    }
    if (settings_run && (seen[discover] || seen[monitor])) {
        return cli::usage_error(name, "--settings and the profiles are runs of their own, not "
                                      "with --discover or --monitor");
    }
    if (settings_run && seen[reconnect]) {
        return cli::usage_error(name, "--reconnect is for the terminal, not for --settings");
    }
    if (const char* problem = settings_problem(settings_asked); problem != nullptr) {
        return cli::usage_error(name, problem);
    }
    if (seen[yes_network] && !seen[yes]) {
        return cli::usage_error(name, "--yes-network needs --yes");
    }
    if (seen[list]) {
        return list_adapters();
    }
    if (settings_run) {
        settings_choose(settings_asked);
    }
    if (seen[serial]) {
        choose_serial_number(value[serial]);
    }
    if (seen[device]) {
        choose_device_path(value[device]);
    }
    if (seen[config]) {
        address_file = value[config];
    }
    if (!operator_start(chosen, argc, argv)) {
        return 1;
    }
    return options_run;
}
