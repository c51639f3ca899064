// The simulated coordinator's line as the program's options start it.
#include "radio_port.h"
#include "sim_adapter.h"

const bool radio_port_supported = true;

void radio_port_start(int bd, int ap) {
    d2xx_sim::adapter().network.set_radio_port(bd, ap);
}

void radio_network_start(unsigned long extra, unsigned long long seed) {
    d2xx_sim::adapter().network.set_mesh(extra, seed);
}
