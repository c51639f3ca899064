// The operator's options beside the core: --decode, --discover with
// --write-config, --pick, --deep and --map, --log, --baud, --api, --latency,
// --no-edit, --lines, --timeout and --reconnect, --live, --monitor with
// --duration, --timestamps and --no-clear, --json, --settings and the
// profiles (settings.h), --range-test with its --target, --count, --interval,
// --size and --remote-rssi, --throughput, and the simulated network's
// --nodes and --seed. The
// command line's parser hands their values over; this module checks them
// and starts what they ask for.
#pragma once

#include <cstdio>

// What the command line chose: a flag true when given, a value null when
// not. The first six the command line takes itself.
struct OperatorOptions {
    bool help;
    bool version;
    bool list;
    const char* serial;
    const char* device; // --device, or the argument
    const char* config;
    bool decode;
    bool discover;
    bool write_config;
    bool no_edit;
    bool lines;
    bool reconnect;
    const char* pick;
    const char* log;
    const char* baud;
    const char* api;
    const char* latency; // the adapter's latency timer, ms
    const char* timeout;
    const char* radio_baud; // the simulated radio's line, where there is one
    const char* radio_api;
    bool deep;
    const char* map;
    const char* map_links; // tree or all, with --map
    const char* nodes;     // the simulated network's size and seed
    const char* seed;
    bool live;
    bool monitor;
    const char* duration; // seconds, with --monitor or --throughput
    bool timestamps;
    bool no_clear;
    bool json; // with --monitor, --live, --discover or --settings
    bool settings;
    const char* target; // with --settings, a profile or --range-test
    bool all_nodes;
    const char* save_profile;
    const char* apply_profile;
    bool yes; // with --apply-profile
    bool yes_network;
    bool range_test;
    const char* count;
    const char* interval; // ms between packets
    const char* size;     // payload bytes
    bool remote_rssi;
    bool throughput; // with --target, --duration and --size
};

// Null when the values go together; otherwise what is wrong, for a usage
// error (exit 2), before anything is opened.
const char* operator_options_problem(const OperatorOptions& options);

// Starts the log, the decoding, the line speed, the API mode, line editing
// and the simulated radio's line, as asked, before the adapter is opened. False, with one line on
// standard error, when the log cannot be opened (exit 1).
bool operator_start(const OperatorOptions& options, int argc, char* argv[]);

// The stream --json writes to, the original standard output; null without it.
std::FILE* json_output();

// The options operator_start took.
const OperatorOptions& operator_options();
