// The simulated network, alone or behind FTD2XX.dll: one adapter, always
// attached, whose radio sends its power-up messages once it is opened.
#include "d2xx_rig.h"

const D2xxRig rig = {
    [] {},
    [] {},
    [](FT_HANDLE) {},
    {9600, 1234, 3000000},
    {0, 100, 3000001},
    {{FT_BITS_7, FT_STOP_BITS_2, FT_PARITY_EVEN}, {FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_SPACE}},
    true,
    {2, 255},
    {0, 1},
};
