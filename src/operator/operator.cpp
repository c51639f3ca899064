#include "operator.h"

#include "adapter_choice.h"
#include "api_escape.h"
#include "cli.h"
#include "console_streams.h"
#include "decode.h"
#include "discovery.h"
#include "entry.h"
#include "ftdi.h"
#include "json_frames.h"
#include "json_out.h"
#include "json_stream.h"
#include "live.h"
#include "network_map.h"
#include "operator_notes.h"
#include "platform.h"
#include "radio_port.h"
#include "range_test.h"
#include "safe_text.h"
#include "words.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// The radio's BD codes 0 to 7, in order.
constexpr std::array<std::uint32_t, 8> line_speeds = {1200,  2400,  4800,  9600,
                                                      19200, 38400, 57600, 115200};

// The BD code of a line speed, or -1.
int code_of(const char* text) {
    for (std::size_t code = 0; code < line_speeds.size(); ++code) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%u", line_speeds[code]);
        if (std::strcmp(text, digits) == 0) {
            return static_cast<int>(code);
        }
    }
    return -1;
}

// "1200, 2400, ... or 115200", from the table.
std::string speeds_text() {
    std::string text;
    for (std::size_t code = 0; code < line_speeds.size(); ++code) {
        text += code == 0 ? "" : code + 1 < line_speeds.size() ? ", " : " or ";
        text += std::to_string(line_speeds[code]);
    }
    return text;
}

// A value of decimal digits alone from 1 to most, or 0.
std::uint64_t number_up_to(const char* text, std::uint64_t most) {
    std::uint64_t value = 0;
    return cli::whole_number(text, most, value) ? value : 0;
}

// The answer wait in seconds.
constexpr std::uint64_t longest_timeout_s = 60;

// The milliseconds of a --latency value, or 0. D2XX's own floor is 2; 1 is
// left for the adapter to take or refuse.
std::uint8_t latency_of(const char* text) {
    return static_cast<std::uint8_t>(number_up_to(text, d2xx_latency_most));
}

constexpr std::uint64_t most_nodes = 250;

// A monitor's duration fits the clock's 32 bits of milliseconds.
constexpr std::uint32_t longest_duration_s = 4000000;

// Seconds, or 0 when text is not a whole number from 1 to the longest.
std::uint32_t seconds_of(const char* text) {
    std::uint64_t seconds = 0;
    return cli::whole_number(text, longest_duration_s, seconds)
               ? static_cast<std::uint32_t>(seconds)
               : 0;
}

bool valid_mode(const char* text) {
    return std::strcmp(text, "1") == 0 || std::strcmp(text, "2") == 0;
}

OperatorOptions chosen;
std::FILE* json_stream;

// At exit, before the check of standard output itself (atexit runs the last
// registered first): with --json this stream is the run's standard output.
void check_json_output() {
    if (json_stream == nullptr) {
        return;
    }
    errno = 0;
    const bool flushed = std::fflush(json_stream) == 0;
    const int error = json_write_error() != 0 ? json_write_error() : errno;
    if (flushed && !std::ferror(json_stream)) {
        return;
    }
#ifdef SIGPIPE
    if (platform_stop_signal() == SIGPIPE) {
        return; // the stop line says why
    }
#endif
    note_operator(std::string("writing the JSON to standard output failed") +
                  (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) +
                  "; what was written is incomplete");
    if (platform_stop_signal() == 0) {
        std::_Exit(1);
    }
}

void show_safe(const char* text) {
    print_unambiguous(stdout, text);
}

} // namespace

const char* operator_options_problem(const OperatorOptions& options) {
    static std::string problem;
    if (options.write_config && !options.discover) {
        return "--write-config needs --discover";
    }
    if (options.pick != nullptr && !options.discover) {
        return "--pick needs --discover";
    }
    if (options.pick != nullptr && !valid_pick(options.pick)) {
        // The text spells out max_picks and longest_identifier.
        static_assert(max_picks == 3 && longest_identifier == 20);
        return "--pick takes one to three node identifiers of up to 20 characters, "
               "separated by commas";
    }
    if (options.baud != nullptr && code_of(options.baud) < 0) {
        problem = "--baud takes " + speeds_text();
        return problem.c_str();
    }
    if (options.api != nullptr && !valid_mode(options.api)) {
        return "--api takes 1 or 2";
    }
    if (options.latency != nullptr && latency_of(options.latency) == 0) {
        return "--latency takes 2 to 255 milliseconds (1 where chip and driver allow it)";
    }
    if (options.timeout != nullptr && number_up_to(options.timeout, longest_timeout_s) == 0) {
        return "--timeout takes 1 to 60 seconds";
    }
    if (options.reconnect && options.discover) {
        return "--reconnect is for the terminal, not for --discover";
    }
    if (options.radio_baud != nullptr && code_of(options.radio_baud) < 0) {
        problem = "--radio-baud takes " + speeds_text();
        return problem.c_str();
    }
    if (options.radio_api != nullptr && !valid_mode(options.radio_api)) {
        return "--radio-api takes 1 or 2";
    }
    if (options.deep && !options.discover) {
        return "--deep needs --discover";
    }
    if (options.map != nullptr && !options.deep) {
        return "--map needs --deep";
    }
    if (options.map != nullptr && map_format(options.map) == MapFormat::none) {
        return "--map takes a file name ending in .dot, .svg or .png";
    }
    MapLinks which = MapLinks::all;
    if (options.map_links != nullptr && options.map == nullptr) {
        return "--map-links needs --map";
    }
    if (options.map_links != nullptr && !map_links_of(options.map_links, which)) {
        return "--map-links takes tree or all";
    }
    std::uint64_t number = 0;
    if (options.nodes != nullptr && !cli::whole_number(options.nodes, most_nodes, number)) {
        return "--nodes takes a number from 0 to 250";
    }
    if (options.seed != nullptr && options.nodes == nullptr) {
        return "--seed needs --nodes";
    }
    if (options.seed != nullptr &&
        !cli::whole_number(options.seed, ~std::uint64_t{0} / 10, number)) {
        return "--seed takes a whole number";
    }
    if (options.monitor && options.discover) {
        return "--monitor and --discover are runs of their own; give one";
    }
    if (options.json && !options.monitor && !options.live && !options.discover &&
        !options.settings && options.save_profile == nullptr) {
        return "--json needs --monitor, --live, --discover or --settings";
    }
    if (options.duration != nullptr && !options.monitor && !options.throughput) {
        return "--duration needs --monitor or --throughput";
    }
    if (options.duration != nullptr && seconds_of(options.duration) == 0) {
        static_assert(longest_duration_s == 4000000);
        return "--duration takes a whole number of seconds from 1 to 4000000";
    }
    return range_test_problem(options);
}

bool operator_start(const OperatorOptions& options, int argc, char* argv[]) {
    chosen = options;
    if (options.log != nullptr && !session_log_open(options.log, argc, argv)) {
        return false;
    }
    if (options.baud != nullptr) {
        line_baud_rate = line_speeds[static_cast<std::size_t>(code_of(options.baud))];
    }
    if (options.api != nullptr) {
        api_mode = options.api[0] - '0';
    }
    if (options.timeout != nullptr) {
        answer_timeout_ms =
            static_cast<std::uint32_t>(number_up_to(options.timeout, longest_timeout_s)) * 1000;
    }
    if (options.decode) {
        decode_enable();
    }
    if (MapLinks which = MapLinks::all;
        options.map_links != nullptr && map_links_of(options.map_links, which)) {
        choose_map_links(which);
    }
    if (options.latency != nullptr) {
        choose_latency(latency_of(options.latency));
    }
    if (!options.discover && !settings_requested() && !options.range_test && !options.throughput) {
        words_start(options.lines, options.reconnect);
    }
    if (options.radio_baud != nullptr || options.radio_api != nullptr) {
        radio_port_start(options.radio_baud != nullptr ? code_of(options.radio_baud) : -1,
                         options.radio_api != nullptr ? options.radio_api[0] - '0' : -1);
    }
    if (options.nodes != nullptr) {
        std::uint64_t extra = 0, seed = 1;
        cli::whole_number(options.nodes, most_nodes, extra);
        if (options.seed != nullptr) {
            cli::whole_number(options.seed, ~std::uint64_t{0} / 10, seed);
        }
        radio_network_start(static_cast<unsigned long>(extra), seed);
    }
    live_start({options.live, options.monitor, options.timestamps, options.no_clear,
                options.duration != nullptr ? seconds_of(options.duration) * 1000 : 0});
    if (options.live && !options.monitor) {
        live_input_start();
    }
    if (json_stream != nullptr) {
        std::fclose(json_stream); // a second start, in the tests
        json_stream = nullptr;
    }
    if (options.json) {
        json_stream = json_stream_take();
        if (json_stream == nullptr) {
            note_operator(std::string("standard output cannot be set apart for --json: ") +
                          std::strerror(errno));
            return false;
        }
        static const bool checked = std::atexit(check_json_output) == 0;
        (void)checked;
        if (!options.discover && !settings_requested()) {
            json_frames_start(json_stream);
        }
    }
    // With --json the editor's prompt and echo would go where the screen's
    // text goes: nowhere.
    if (!options.no_edit && !options.discover && !options.monitor && !options.json &&
        !settings_requested() && !options.range_test && !options.throughput) {
        line_editing_start();
    }
    // At a terminal what the operator typed or named is echoed with its
    // control bytes as \xNN, so that it cannot steer the screen; piped, the
    // console's output stays byte for byte what it always was.
    if (isatty(STDOUT_FILENO)) {
        show_operator_text = show_safe;
    }
    return true;
}

std::FILE* json_output() {
    return json_stream;
}

bool discovery_requested() {
    return chosen.discover;
}

const OperatorOptions& operator_options() {
    return chosen;
}
