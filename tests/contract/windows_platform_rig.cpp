#include "platform_rig.h"

#include <windows.h>

const PlatformRig rig = {
    [] {
        CreateFileA("C:\\nonexistent\\xbee-console", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
        return static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND);
    },
};
