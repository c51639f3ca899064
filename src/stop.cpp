#include "stop.h"

#include "ftdi.h"
#include "platform.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr std::array<char, 64> default_name = {"xbee-console"};
bool adapter_open = false;
std::array<char, 64> name = default_name;
std::array<void (*)(), 4> undos{};
std::size_t undo_count = 0;
} // namespace

void adapter_opened() {
    adapter_open = true;
}

void close_adapter() {
    if (adapter_open) {
        adapter_open = false;
        FT_Close(ftHandle);
    }
}

void set_stop_name(const char* program) {
    std::snprintf(name.data(), name.size(), "%s", program);
}

bool on_stop(void (*undo)()) {
    if (undo_count == undos.size()) {
        return false;
    }
    undos[undo_count++] = undo;
    return true;
}

void stop_reset() {
    adapter_open = false;
    undos = {};
    undo_count = 0;
    name = default_name;
}

void stop_if_signalled() {
    const int signal = platform_stop_signal();
    if (signal == 0) {
        return;
    }
    close_adapter();
    while (undo_count > 0) {
        undos[--undo_count]();
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ended by signal %d\n", name.data(), signal);
    std::exit(128 + signal);
}
