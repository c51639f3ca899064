// The wait that the POSIX platform and the Linux back end share.
#pragma once

#include <cstdint>

#include <poll.h>

// poll() on watch[0] to watch[count - 1] for up to ms milliseconds, ended
// early by a stop signal or an interrupt (platform.h), also one that comes
// just before the call: the handler wakes it through a pipe watched in
// watch[count], which the caller leaves room for. One system call, no signal
// mask changed. Returns what poll() does for the caller's descriptors (-1
// with EINTR when a signal ended it), or 0 at once when a stop signal or an
// interrupt is pending already; the caller looks at the flags. Before
// platform_start() nothing wakes it but its own descriptors.
int posix_wait(pollfd* watch, nfds_t count, std::uint32_t ms);
