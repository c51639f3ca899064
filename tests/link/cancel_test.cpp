// The operator giving up a wait (Ctrl-C in --live): the wait ends when the
// hook says so, with " -> cancelled", and what has not come stays queued.
#include "link_fixture.h"

#include <string>

namespace {

std::uint32_t cancel_at = 0; // virtual ms; 0 for never

bool cancelled_by_now() {
    return cancel_at != 0 && virtual_clock_now() >= cancel_at;
}

class CancelTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        wait_cancelled = cancelled_by_now;
    }
    void TearDown() override {
        wait_cancelled = nullptr;
        cancel_at = 0;
    }
};

TEST_F(CancelTest, AnAnswerWaitEndsSoonAfterTheCancelWithItsLine) {
    const struct {
        int mode;
        const char* last_line;
    } cases[] = {{1, " -> cancelled\n"}, {0, " -> cancelled\n"}};
    for (const auto& c : cases) {
        SetUp();
        scripted::arrive(3000, at_response_my);
        cancel_at = 500;
        const std::string out = captured([&c] { rs232_read(c.mode); });
        EXPECT_EQ(c.last_line, out) << c.mode;
        EXPECT_LT(virtual_clock_now(), 600u) << c.mode;
        // The answer that comes later is the next read's.
        cancel_at = 0;
        const std::string next = captured([] { rs232_read(1); });
        EXPECT_NE(std::string::npos, next.find(decoded_at_response_my)) << next;
        TearDown();
    }
}

TEST_F(CancelTest, WithoutACancelTheAnswerIsAwaitedAsEver) {
    scripted::arrive(3000, at_response_my);
    const std::string out = captured([] { rs232_read(1); });
    EXPECT_NE(std::string::npos, out.find(decoded_at_response_my)) << out;
    EXPECT_EQ(std::string::npos, out.find("cancelled")) << out;
}

} // namespace
