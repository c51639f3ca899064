// What each radio keeps in non-volatile memory: the set WR writes, and that
// power-up and FR start from. Also its text form, for keeping it in a file.
//
// The text is line by line: a first line "xbee-sim saved settings 1"; lines
// starting with '#' and empty lines are ignored; "node " and the 16 hex digits
// of a radio's 64-bit address start that radio's settings; after it, each line
// is a command and its value: "NT 3C" (hexadecimal, as AT commands are
// written), or "NI " and the node identifier up to the end of the line. A
// command that is not listed keeps its factory value; a radio that is not
// listed has factory settings.
#pragma once

#include "topology.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xbee_sim {

struct SavedNode {
    std::map<std::string, std::uint64_t> registers;
    std::string ni;
};

// Index as in the topology; a radio with no entry (or the set empty) has
// factory settings.
using SavedSettings = std::vector<SavedNode>;

// Factory settings of a radio; by index, of the radio at this index in the
// topology.
SavedNode factory_settings(const NodeIdentity& id);
SavedNode factory_settings(std::size_t node);

// Text and set are indexed as `radios` (the topology's unless given).
std::string format_saved(const SavedSettings& saved);
std::string format_saved(const SavedSettings& saved, const std::vector<NodeIdentity>& radios);

// The whole set, or false and why (with the line number) when the text is
// not a valid one: nothing of a broken text is taken.
bool parse_saved(const std::string& text, SavedSettings& saved, std::string& why);
bool parse_saved(const std::string& text, SavedSettings& saved, std::string& why,
                 const std::vector<NodeIdentity>& radios);

} // namespace xbee_sim
