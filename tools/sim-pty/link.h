// --link: a symbolic link to the pseudo-terminal under a name that stays the
// same from run to run, so that a client can be pointed at it once.
#pragma once

#include <string>

namespace sim_pty {

// Points link at target: a fresh symbolic link beside it, renamed over it,
// so that a link already there is replaced whole and never followed. False,
// with why, when link names something that is no symbolic link (left alone)
// or cannot be made.
bool make_link(const std::string& link, const std::string& target, std::string& why);

// Removes link while it still points at target: one that another run has
// made meanwhile is left alone.
void remove_link(const std::string& link, const std::string& target);

} // namespace sim_pty
