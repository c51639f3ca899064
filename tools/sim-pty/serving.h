// How the simulator ends: at the end of its standard input (read only while
// it may be read without being stopped), or by SIGINT, SIGTERM or SIGHUP,
// which are held back except while it sleeps, so that it always ends through
// one place that puts back what it made.
#pragma once

#include <csignal>
#include <poll.h>

namespace sim_pty {

// Takes the stop signals and looks at what standard input is: a pipe or a
// file is read to its end; a terminal only while the simulator is in the
// terminal's foreground (started with & it serves on, never stopped by
// SIGTTIN); another device, such as /dev/null, is not read at all.
void serving_start();

// Whether standard input is to be watched now.
bool input_watched();

// After standard input was reported ready: reads it; true at its end.
bool input_ended();

// poll() that lets a stop signal in while it sleeps; as poll returns.
int serving_poll(pollfd* fds, nfds_t count, int timeout_ms);

// The stop signal taken, or 0.
int stop_signal();

} // namespace sim_pty
