// The table discovery prints on standard output: one row per node that
// answered, or a line saying that none did.
#pragma once

#include "node_record.h"

#include <cstddef>

void print_node_table(const NodeRecord* nodes, std::size_t count);
