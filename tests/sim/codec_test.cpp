#include "codec.h"
#include "hex.h"

#include <gtest/gtest.h>

using xbee_sim::decode_frames;
using xbee_sim::encode_frame;

TEST(SimCodec, WrapsFrameDataInDelimiterLengthAndChecksum) {
    const Bytes query_ni = {
        0x08,       // AT Command
        0x01,       // frame ID
        0x4E, 0x49, // NI
    };
    const Bytes framed = {
        0x7E,       // start delimiter
        0x00, 0x04, // length
        0x08,       // AT Command
        0x01,       // frame ID
        0x4E, 0x49, // NI
        0x5F,       // checksum
    };
    EXPECT_TRUE(same_bytes(framed, encode_frame(query_ni)));
}

TEST(SimCodec, FindsFramesBehindNoiseAndDropsOneWithABadChecksum) {
    const Bytes stream = {
        0x00, 0x13,                         // noise before any delimiter
        0x7E, 0x00, 0x02, 0x8A, 0x01, 0x00, // modem status, checksum wrong (0x74)
        0x7E, 0x00, 0x02, 0x8A, 0x06, 0x6F, // modem status 6, intact
    };
    const std::vector<Bytes> frames = decode_frames(stream);
    ASSERT_EQ(1u, frames.size());
    EXPECT_TRUE(same_bytes({0x8A, 0x06}, frames[0]));
}

TEST(SimCodec, ReadsAFrameWhoseDataHoldsTheDelimiterByte) {
    // AP=1 does not escape: only the length tells where a frame ends.
    const Bytes data = {0x90, 0x7E, 0x7E, 0x00};
    const std::vector<Bytes> frames = decode_frames(encode_frame(data));
    ASSERT_EQ(1u, frames.size());
    EXPECT_TRUE(same_bytes(data, frames[0]));
}
