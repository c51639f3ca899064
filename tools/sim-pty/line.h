// The serial line a client set on the pseudo-terminal, as the simulated
// network takes it.
#pragma once

#include "network.h"

#include <termios.h>

namespace sim_pty {

xbee_sim::LineSettings line_of(const termios& t);

bool same_line(const xbee_sim::LineSettings& a, const xbee_sim::LineSettings& b);

} // namespace sim_pty
