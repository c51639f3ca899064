#include "platform_rig.h"

#include <cerrno>
#include <fcntl.h>

const PlatformRig rig = {
    [] {
        open("/nonexistent/xbee-console", O_RDONLY);
        return static_cast<std::uint32_t>(ENOENT);
    },
};
