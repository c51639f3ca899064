#include "operator.h"

#include "adapter_choice.h"
#include "api_escape.h"
#include "console_streams.h"
#include "decode.h"
#include "discovery.h"
#include "ftdi.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The radio's BD codes 0 to 7, in order.
constexpr std::array<std::uint32_t, 8> line_speeds = {1200,  2400,  4800,  9600,
                                                      19200, 38400, 57600, 115200};

bool speed_of(const char* text, std::uint32_t& speed) {
    for (std::uint32_t s : line_speeds) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%u", s);
        if (std::strcmp(text, digits) == 0) {
            speed = s;
            return true;
        }
    }
    return false;
}

OperatorOptions chosen;

} // namespace

const char* operator_options_problem(const OperatorOptions& options) {
    std::uint32_t speed = 0;
    if (options.write_config && !options.discover) {
        return "--write-config needs --discover";
    }
    if (options.pick != nullptr && !options.discover) {
        return "--pick needs --discover";
    }
    if (options.pick != nullptr && !valid_pick(options.pick)) {
        return "--pick takes one to three node identifiers of up to 20 characters, "
               "separated by commas";
    }
    if (options.baud != nullptr && !speed_of(options.baud, speed)) {
        return "--baud takes 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200";
    }
    if (options.api != nullptr && std::strcmp(options.api, "1") != 0 &&
        std::strcmp(options.api, "2") != 0) {
        return "--api takes 1 or 2";
    }
    return nullptr;
}

bool operator_start(const OperatorOptions& options, int argc, char* argv[]) {
    chosen = options;
    if (options.log != nullptr && !session_log_open(options.log, argc, argv)) {
        return false;
    }
    if (options.baud != nullptr) {
        speed_of(options.baud, line_baud_rate);
    }
    if (options.api != nullptr) {
        api_mode = options.api[0] - '0';
    }
    if (options.decode) {
        decode_enable();
    }
    if (!options.no_edit && !options.discover) {
        line_editing_start();
    }
    return true;
}

bool discovery_requested() {
    return chosen.discover;
}

int discovery_run(const char* path) {
    ftStatus = open_chosen_adapter(&ftHandle);
    if (ftStatus != FT_OK) {
        if (!chosen_adapter_refused()) {
            std::fprintf(stderr, "xbee-console: opening the adapter failed (D2XX status %u)\n",
                         static_cast<unsigned>(ftStatus));
        }
        return 1;
    }
    const int code = run_discovery({chosen.write_config, chosen.pick, path});
    FT_Close(ftHandle);
    return code;
}
