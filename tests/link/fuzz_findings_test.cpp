// What the whole-program fuzzer found, each kept as a case of its own.
#include "link_fixture.h"

#include <cstring>

namespace {

using FuzzFinding = LinkTest;

// A whole AT Command Response too short for its fixed fields, alone in the
// read: the fields past it did not arrive, and the buffer there holds bytes
// of an earlier call, which must not be shown as this frame's.
TEST_F(FuzzFinding, AShortFrameIsDecodedFromNothingButWhatArrived) {
    std::memset(rs232_in, 0x55, sizeof rs232_in);
    scripted::arrive(0, {0x7E, 0x00, 0x01, 0x88, 0x77});
    const std::string out = captured([] { rs232_read(0); });
    const std::string decoded = "\nFrame Type 0x88 - AT Command Response\n"
                                "\nFrame ID    : 77 "
                                "\ncommand     : "
                                "\nstatus      : -- - "
                                "\ndata        : "
                                "\n\n";
    EXPECT_NE(out.find(decoded), std::string::npos) << visible(out);
    EXPECT_EQ(out.find("55"), std::string::npos) << visible(out);
}

// The same frame followed by another in the same read still takes its fields
// from the bytes after it, as they arrived.
TEST_F(FuzzFinding, AShortFrameStillReadsTheNextFrameThatArrived) {
    std::memset(rs232_in, 0x55, sizeof rs232_in);
    scripted::arrive(0, {0x7E, 0x00, 0x01, 0x88, 0x77, 0x7E, 0x00, 0x02, 0x8A, 0x06, 0x6F});
    const std::string out = captured([] { rs232_read(0); });
    EXPECT_NE(out.find("\nFrame ID    : 77 \ncommand     : ~\nstatus      : 2 - Invalid Command"),
              std::string::npos)
        << visible(out);
}

} // namespace
