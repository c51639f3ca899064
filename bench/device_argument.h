// The floor programs stand where the terminal would and take its arguments:
// the path after --device, the rest ignored.
#pragma once

#include <cstring>

// The path after --device, or nullptr without one.
inline const char* device_argument(int argc, char* argv[]) {
    const char* path = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--device") == 0) {
            path = argv[i + 1];
        }
    }
    return path;
}
