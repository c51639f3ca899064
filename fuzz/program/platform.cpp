// The platform for the whole-program fuzzer: the virtual clock (linked
// beside), no signals (libFuzzer keeps its own), and an address file that is
// whatever the input says it is.
#include "platform.h"
#include "program_input.h"

#include <cstring>

void platform_start() {}

int platform_stop_signal() {
    return 0;
}

std::FILE* platform_open_regular(const char* path, const char** why) {
    if (std::strcmp(path, "xbee_adr.cfg") != 0) {
        *why = "No such file or directory";
        return nullptr;
    }
    return program_address_file(why);
}

void platform_catch_interrupts(bool) {}

bool platform_take_interrupt() {
    return false;
}

bool platform_interrupt_pending() {
    return false;
}
