#include "xbee_api.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameId, Follows255With1AndRecordsEachIdAsTheLastOne) {
    frame_id = 0xFD;
    for (unsigned expected : {0xFE, 0xFF, 0x01, 0x02}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(expected, next_frame_id());
        EXPECT_EQ(expected, frame_id);
        EXPECT_EQ(expected, last_frame_id);
    }
}

TEST(FrameId, RunsFrom1To255AndAgainNeverGivingZero) {
    frame_id = 0;
    last_frame_id = 0;
    for (unsigned n = 0; n < 3 * 255; ++n) {
        const unsigned expected = n % 255 + 1;
        const unsigned id = next_frame_id();
        ASSERT_EQ(expected, id) << "request " << n + 1;
        ASSERT_EQ(expected, last_frame_id) << "request " << n + 1;
    }
}

} // namespace
