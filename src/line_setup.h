// The line set-up: the rate, 8 data bits with 1 stop bit and no parity, and
// the timeouts, one D2XX call each. The console's SetDevice_Baudrate (ftdi.h)
// makes it and tells the outcome on standard output; the operator's
// features make it silently.
#pragma once

// Stops at the first D2XX call that fails and returns its name, ftStatus
// saying why; null when every call succeeded.
const char* set_up_line();
