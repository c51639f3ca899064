#include "d2xx_rig.h"
#include "platform.h"
#include "scripted_adapter.h"

const D2xxRig rig = {
    [] { scripted::reset(); },
    [] {},
    [](FT_HANDLE) {
        scripted::arrive(platform_clock_ms(), {0x7E, 0x00, 0x02, 0x8A, 0x06, 0x6F});
    },
    {9600, 1234, 3000000},
    {0},
    {{FT_BITS_7, FT_STOP_BITS_2, FT_PARITY_EVEN}, {FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_SPACE}},
};
