#include "d2xx_rig.h"
#include "frame_table.h"
#include "platform.h"
#include "scripted_adapter.h"

const D2xxRig rig = {
    [] { scripted::reset(); },
    [] {},
    [](FT_HANDLE) { scripted::arrive(platform_clock_ms(), modem_status_started); },
    {9600, 1234, 3000000},
    {0},
    {{FT_BITS_7, FT_STOP_BITS_2, FT_PARITY_EVEN}, {FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_SPACE}},
    false,
    {2, 255},
    {0, 1},
};
