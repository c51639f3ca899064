// The simulated coordinator's line as the program's options start it.
#include "radio_port.h"
#include "sim_adapter.h"

const bool radio_port_supported = true;

void radio_port_start(int bd, int ap) {
    d2xx_sim::adapter().network.set_radio_port(bd, ap);
}
