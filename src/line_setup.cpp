#include "line_setup.h"

#include "ftdi.h"

#include <array>
#include <cstdio>

namespace {

// The line set-up, one D2XX call a step, each setting ftStatus.
struct LineStep {
    const char* call;
    const char* console_failure; // what the console prints when it fails
    bool needed;                 // the line is not usable without it
    FT_STATUS (*run)();
};
constexpr std::array<LineStep, 3> line_steps = {{
    {"FT_SetBaudRate", "SetBaudrate failed", true,
     [] { return ftStatus = FT_SetBaudRate(ftHandle, line_baud_rate); }},
    {"FT_SetDataCharacteristics", "\nCharacteristics failed\n", true,
     [] {
         return ftStatus =
                    FT_SetDataCharacteristics(ftHandle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
     }},
    {"FT_SetTimeouts", "\nTimeout failed\n", false,
     [] {
         return ftStatus = FT_SetTimeouts(ftHandle, line_read_timeout_ms, line_write_timeout_ms);
     }},
}};

} // namespace

bool SetDevice_Baudrate() {
    bool result = true;
    for (const LineStep& step : line_steps) {
        if (step.run() != FT_OK) {
            std::fputs(step.console_failure, stdout);
            result = result && !step.needed;
        }
    }
    if (result) {
        std::printf("\n%u Baud, 1 Stop-Bit, no Parity\n", line_baud_rate);
    }
    return result;
}

const char* set_up_line() {
    for (const LineStep& step : line_steps) {
        if (step.run() != FT_OK) {
            return step.call;
        }
    }
    return nullptr;
}
