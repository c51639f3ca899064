// --json with --discover: one JSON document of the nodes that answered and,
// with --deep, of what the routers' tables showed, in place of the tables.
#pragma once

#include "deep_discovery.h"
#include "node_record.h"

#include <cstddef>

// The version of the document's layout, in it; a change is a new version.
inline constexpr const char* json_discovery_schema = "xbee-console-discovery/1";

bool json_discovery_requested();
// The document, on the stream of --json; deep null without --deep.
void json_discovery_write(const NodeRecord* listed, std::size_t count, const DeepFound* deep);
