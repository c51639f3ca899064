// Byte tables and transcripts for tests, and the one comparison that shows
// both sides when they differ.
#pragma once

#include "bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// "7E 00 04" -> {0x7E, 0x00, 0x04}
Bytes hex_bytes(const std::string& text);
std::string hex_text(const Bytes& bytes);
// The console's raw-byte format: "%X " for each byte, no leading zeros.
std::string dump(const Bytes& bytes);
// The characters of text as bytes, without a terminating zero.
Bytes bytes_of(const std::string& text);

Bytes joined(std::initializer_list<Bytes> parts);
// The first count bytes.
Bytes prefix(const Bytes& bytes, std::size_t count);
// A frame's bytes with one of them, or a run of them from offset on, replaced.
Bytes with_byte(Bytes frame, std::size_t offset, std::uint8_t value);
Bytes with_bytes(Bytes frame, std::size_t offset, const Bytes& values);

// Fails with expected and actual dumped in hex, and the first differing offset.
testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual);
// The same for text, each side shown with its control characters.
testing::AssertionResult same_text(const std::string& expected, const std::string& actual);

// Shows control characters of a transcript, so that a mismatch can be read.
std::string visible(const std::string& text);
// The lines of text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);
// How often part stands in text, the occurrences not overlapping.
std::size_t occurrences(const std::string& text, const std::string& part);
