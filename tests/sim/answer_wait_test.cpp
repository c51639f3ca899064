// The answer wait on a back end that blocks: the simulated network on the
// virtual clock. It must keep the poll steps' budget to the tick and say what
// the polling wait says.
#include "capture.h"
#include "d2xx.h"
#include "frame_table.h"
#include "ftdi.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class BlockingAnswerWait : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(FT_OK, FT_Open(0, &ftHandle));
        // The radio's power-up frames are waiting; a drain takes them.
        captured([] { flush_rx_buffer(); });
    }
    void TearDown() override { FT_Close(ftHandle); }
};

struct Silence {
    int mode;
    std::uint32_t ticks;
    const char* says;
};

TEST_F(BlockingAnswerWait, NothingComingEndsAfterTheWholeBudget) {
    for (const Silence& s :
         {Silence{1, 6000, " -> Keine Antwort\n"}, Silence{0, 1000, "no data"}}) {
        const std::uint32_t start = virtual_clock_now();
        EXPECT_EQ(s.says, captured([&] { rs232_read(s.mode); })) << "mode " << s.mode;
        EXPECT_EQ(s.ticks, virtual_clock_now() - start) << "mode " << s.mode;
    }
}

TEST_F(BlockingAnswerWait, AnAnswerIsTakenWhenItArrives) {
    Bytes query_my = at_command_my;
    std::uint32_t written = 0;
    ASSERT_EQ(FT_OK, FT_Write(ftHandle, query_my.data(), 8, &written));
    const std::uint32_t start = virtual_clock_now();
    const std::string out = captured([] { rs232_read(1); });
    EXPECT_NE(std::string::npos, out.find(" -> Frame complete !")) << out;
    EXPECT_LT(virtual_clock_now() - start, 100u);
}

} // namespace
