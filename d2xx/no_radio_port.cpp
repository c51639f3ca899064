// For the back ends with a real radio behind them: its line is its own.
#include "radio_port.h"

const bool radio_port_supported = false;

void radio_port_start(int /*bd*/, int /*ap*/) {}

void radio_network_start(unsigned long /*extra*/, unsigned long long /*seed*/) {}
