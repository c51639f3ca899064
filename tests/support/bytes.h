// The tests' byte strings, without the test framework, so that the contract
// tests (plain programs, also under Wine) can share the frame table.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
