// For the back ends that reach adapters through D2XX alone: no device paths.
#include "device_path.h"

const bool device_paths_supported = false;

FT_STATUS device_path_open(const char* /*path*/, FT_HANDLE* /*pHandle*/) {
    return FT_NOT_SUPPORTED;
}

bool device_path_of(std::uint32_t /*index*/, char* /*path*/, std::size_t /*size*/) {
    return false;
}
