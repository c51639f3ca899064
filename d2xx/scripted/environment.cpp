#include "environment.h"
#include "scripted_adapter.h"

#include <cstdlib>

namespace scripted {
namespace {

bool opened_before = false;
bool scenario_read = true;

void save_to_environment() {
    if (const char* path = std::getenv("XBEE_SCRIPT_WRITES")) {
        save_writes(path);
    }
}

} // namespace

bool environment_open() {
    if (!opened_before) {
        opened_before = true;
        if (const char* path = std::getenv("XBEE_SCRIPT")) {
            scenario_read = load_scenario(path);
        }
        // A run that ends without FT_Close (an exit on a failed start-up) still
        // leaves its writes behind.
        if (std::getenv("XBEE_SCRIPT_WRITES") != nullptr) {
            std::atexit(save_to_environment);
        }
    }
    return scenario_read;
}

void environment_close() {
    save_to_environment();
}

} // namespace scripted
