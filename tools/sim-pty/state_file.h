// The radios' saved settings in a file (--state), in the text form of
// sim/saved_settings.h.
#pragma once

#include "saved_settings.h"

#include <string>
#include <vector>

namespace sim_pty {

// The radios are the network's (Network::mesh). A missing file is factory settings (an empty set).
// False, with why, when the file cannot be read or is not a whole valid set.
bool load_state(const std::string& path, xbee_sim::SavedSettings& saved, std::string& why,
                const std::vector<xbee_sim::NodeIdentity>& radios);

// Replaces the file at once: written beside it under another name, then
// renamed over it, so a reader never sees half a file. False, with why, when
// that fails; the old file is then left as it was.
bool save_state(const std::string& path, const xbee_sim::SavedSettings& saved, std::string& why,
                const std::vector<xbee_sim::NodeIdentity>& radios);

} // namespace sim_pty
