// --json with --settings: one document of every node's parameters in place
// of the tables, written node by node as each is read and closed at the end
// of the run, whatever way it ends.
#pragma once

#include "at_parameters.h"

#include <cstddef>
#include <cstdint>

// The version of the document's layout, in it; a change is a new version.
inline constexpr const char* json_settings_schema = "xbee-console-settings/1";

enum class SettingGot : std::uint8_t { value, absent, refused, no_answer };

// One parameter as a node answered it: status is the AT status byte of the
// answer (none for no_answer), data its value.
struct SettingRead {
    const AtParameter* parameter;
    SettingGot got;
    std::uint8_t status;
    const std::uint8_t* data;
    std::size_t size;
    bool differs; // a setting whose value is not the factory's
};

bool json_settings_requested();
// A node: address64 and address16 null for the local radio (whose 64-bit
// address is then taken from its SH and SL); answered false for a node that
// did not answer, with no reads.
void json_settings_node(const std::uint8_t* address64, const std::uint8_t* address16, bool answered,
                        const SettingRead* reads, std::size_t count);
// Ends the document once; none is written when no node was.
void json_settings_close();
