// Byte tables for tests, and a comparison that shows both sides in hex.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// "7E 00 04" -> {0x7E, 0x00, 0x04}
Bytes hex_bytes(const std::string& text);
std::string hex_text(const Bytes& bytes);
// The console's raw-byte format: "%X " for each byte, no leading zeros.
std::string dump(const Bytes& bytes);

// Fails with expected and actual dumped in hex, and the first differing offset.
testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual);

// Shows control characters of a transcript, so that a mismatch can be read.
std::string visible(const std::string& text);
