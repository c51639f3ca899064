// API mode 2: escaping on the way out, unescaping on the way in, with a frame
// arriving a byte at a time.
#include "api_escape.h"
#include "hex.h"

#include <gtest/gtest.h>

namespace {

Bytes escaped(const Bytes& frame) {
    Bytes out(2 * frame.size());
    out.resize(escape_frame(frame.data(), frame.size(), out.data(), out.size()));
    return out;
}

struct Unescaped {
    WireFrame f;
    Bytes bytes;
};

Unescaped unescaped(const Bytes& wire, std::size_t available) {
    Unescaped u{{}, Bytes(600)};
    u.f = unescape_frame(wire.data(), available, u.bytes.data(), u.bytes.size());
    u.bytes.resize(u.f.size);
    return u;
}

// A remote NI query, whose 0x13 is escaped.
const Bytes remote_ni = hex_bytes("7E 00 0F 17 01 00 13 A2 00 40 AD 14 2E FF FE 02 4E 49 6D");
const Bytes remote_ni_wire =
    hex_bytes("7E 00 0F 17 01 00 7D 33 A2 00 40 AD 14 2E FF FE 02 4E 49 6D");

TEST(ApiEscape, EscapesEachSpecialByteAfterTheDelimiter) {
    const struct {
        const char* frame;
        const char* wire;
    } cases[] = {
        {"7E 00 0F 17 01 00 13 A2 00 40 AD 14 2E FF FE 02 4E 49 6D",
         "7E 00 0F 17 01 00 7D 33 A2 00 40 AD 14 2E FF FE 02 4E 49 6D"},
        // Length 0x11, data 7E 7D 13, and a checksum 0x7D of its own.
        {"7E 00 11 7E 7D 13 7D", "7E 00 7D 31 7D 5E 7D 5D 7D 33 7D 5D"},
        {"7E 00 02 8A 06 6F", "7E 00 02 8A 06 6F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_TRUE(same_bytes(hex_bytes(c.wire), escaped(hex_bytes(c.frame))));
    }
}

TEST(ApiEscape, RefusesWhatDoesNotFit) {
    Bytes out(remote_ni.size()); // one short of the escaped size
    EXPECT_EQ(0u, escape_frame(remote_ni.data(), remote_ni.size(), out.data(), out.size()));
}

TEST(ApiEscape, UnescapesAWholeFrameAndSaysHowManyWireBytesItSpans) {
    Bytes wire = remote_ni_wire;
    wire.push_back(0x7E); // the next frame's delimiter is not part of it
    const Unescaped u = unescaped(wire, wire.size());
    EXPECT_TRUE(u.f.whole);
    EXPECT_EQ(remote_ni_wire.size(), u.f.wire);
    EXPECT_TRUE(same_bytes(remote_ni, u.bytes));
}

TEST(ApiEscape, AFrameIsWholeOnlyWhenItsLastByteHasArrived) {
    // Every cut, including between an escape mark and its partner.
    for (std::size_t cut = 1; cut < remote_ni_wire.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Unescaped u = unescaped(remote_ni_wire, cut);
        EXPECT_FALSE(u.f.whole);
        EXPECT_LE(u.f.wire, cut);
        // What was unescaped so far is the frame's start.
        EXPECT_TRUE(same_bytes(Bytes(remote_ni.begin(), remote_ni.begin() + u.f.size), u.bytes));
    }
    // The mark at offset 6 without its partner is not taken as a byte.
    EXPECT_EQ(6u, unescaped(remote_ni_wire, 7).f.size);
    EXPECT_TRUE(unescaped(remote_ni_wire, remote_ni_wire.size()).f.whole);
}

TEST(ApiEscape, ADelimiterInsideAFrameEndsItUnfinished) {
    const struct {
        const char* name;
        const char* wire;
        std::size_t spans;
    } cases[] = {
        {"delimiter", "7E 00 05 88 01 7E 00 02 8A 06 6F", 5},
        {"delimiter after an escape mark", "7E 00 05 88 7D 7E 00 02 8A 06 6F", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes wire = hex_bytes(c.wire);
        const Unescaped u = unescaped(wire, wire.size());
        EXPECT_FALSE(u.f.whole);
        EXPECT_EQ(c.spans, u.f.wire);
    }
}

TEST(ApiEscape, RoundTripsEveryByteValue) {
    Bytes frame = {0x7E, 0x01, 0x00};
    for (unsigned v = 0; v < 256; ++v) {
        frame.push_back(static_cast<std::uint8_t>(v));
    }
    frame.push_back(0x7D);
    const Unescaped u = unescaped(escaped(frame), escaped(frame).size());
    EXPECT_TRUE(u.f.whole);
    EXPECT_TRUE(same_bytes(frame, u.bytes));
}

} // namespace
