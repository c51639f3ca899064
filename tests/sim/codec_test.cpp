#include "codec.h"
#include "frame_table.h"
#include "hex.h"

#include <gtest/gtest.h>

using xbee_sim::decode_frames;
using xbee_sim::encode_frame;

TEST(SimCodec, WrapsFrameDataInDelimiterLengthAndChecksum) {
    EXPECT_TRUE(same_bytes(at_command_ni, encode_frame(data_of(at_command_ni))));
}

TEST(SimCodec, FindsFramesBehindNoiseAndDropsOneWithABadChecksum) {
    const Bytes noise = {0x00, 0x13};
    // Its checksum would be 0x74.
    const Bytes broken = with_byte(modem_status_watchdog, 5, 0x00);
    const Bytes stream = joined({noise, broken, modem_status_started});
    const std::vector<Bytes> frames = decode_frames(stream);
    ASSERT_EQ(1u, frames.size());
    EXPECT_TRUE(same_bytes(data_of(modem_status_started), frames[0]));
}

TEST(SimCodec, ReadsAFrameWhoseDataHoldsTheDelimiterByte) {
    // AP=1 does not escape: only the length tells where a frame ends.
    const Bytes data = {0x90, 0x7E, 0x7E, 0x00};
    const std::vector<Bytes> frames = decode_frames(encode_frame(data));
    ASSERT_EQ(1u, frames.size());
    EXPECT_TRUE(same_bytes(data, frames[0]));
}
