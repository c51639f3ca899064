// Starting the simulated coordinator's serial line at another speed or API
// mode: a service of the simulator back end alone. Every other back end
// links d2xx/no_radio_port.cpp, and the programs built on it have no
// --radio-baud or --radio-api option.
#pragma once

// False in a back end without a simulated radio; radio_port_start then does
// nothing.
extern const bool radio_port_supported;

// From the next FT_Open on, the radio's serial line runs at this BD code
// (0 to 7) and AP (1 or 2), over what its saved settings say; -1 keeps either.
void radio_port_start(int bd, int ap);

// From the next FT_Open on, the simulated network has `extra` nodes more
// than its default three, generated from the seed.
void radio_network_start(unsigned long extra, unsigned long long seed);
