// The table discovery prints on standard output: one row per node that
// answered, or a line saying that none did.
#pragma once

#include "node_record.h"

#include <cstddef>
#include <cstdint>

void print_node_table(const NodeRecord* nodes, std::size_t count);

// The identifier column of a table: longest_identifier characters, or as
// many as the widest identifier shown takes (a byte that shows as \xNN takes
// four), so that every column after it stays aligned.
std::size_t identifier_column(std::size_t widest, const std::uint8_t* ni, std::size_t length);
// An identifier shown safe, padded with blanks to the column.
void print_identifier(const std::uint8_t* ni, std::size_t length, std::size_t column);
