// The radios' saved settings in a file (--state), in the text form of
// sim/saved_settings.h.
#pragma once

#include "saved_settings.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sim_pty {

// Far above what the radios' settings take: a larger file is no state file.
inline constexpr std::size_t state_bound = 64 * 1024;

// Keeps the state file to this simulator for as long as it runs: a lock on
// FILE.lock beside it (created 0600, never through a link, left in place).
// False, with why, when another simulator holds it or it cannot be taken.
bool lock_state(const std::string& path, std::string& why);

// A missing file is factory settings (an empty set). False, with why, when
// the file cannot be read (a link, no regular file, more than state_bound
// bytes) or is not a whole valid set.
bool load_state(const std::string& path, xbee_sim::SavedSettings& saved, std::string& why,
                const std::vector<xbee_sim::NodeIdentity>& radios);

// Replaces the file whole (platform_replace_file): a reader never sees half
// a file. False, with why, when that fails; the old file is then left as it
// was.
bool save_state(const std::string& path, const xbee_sim::SavedSettings& saved, std::string& why,
                const std::vector<xbee_sim::NodeIdentity>& radios);

} // namespace sim_pty
