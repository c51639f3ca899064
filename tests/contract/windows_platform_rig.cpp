#include "platform_rig.h"

#include <windows.h>

const PlatformRig rig = {
    [] {
        CreateFileA("C:\\nonexistent\\xbee-console", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
        return static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND);
    },
    // Wine gives a test no console to send Ctrl-C to.
    [](std::uint32_t) { return 0; },
};
