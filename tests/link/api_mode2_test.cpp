// API mode 2 on the link: counts and dumps in wire bytes, verdicts and
// decoders on the unescaped frame, requests escaped before they are dumped
// and written.
#include "api_escape.h"
#include "link_fixture.h"

namespace {

class ApiMode2 : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        api_mode = 2;
    }
    void TearDown() override { api_mode = 1; }
};

Bytes escaped(const Bytes& frame) {
    Bytes out(2 * frame.size());
    out.resize(escape_frame(frame.data(), frame.size(), out.data(), out.size()));
    return out;
}

// The router's DB answer: its 64-bit address holds 0x13, its 16-bit address 0x7D.
const Bytes remote_db = hex_bytes("7E 00 10 97 01 00 13 A2 00 40 52 2B AA 7D 84 44 42 00 28 9C");

std::string read_answer() {
    return captured([] { rs232_read(1); });
}

// What follows the dump line: the decoder's printout.
std::string after_dump(const std::string& transcript) {
    const auto verdict = transcript.find(". crc ok\n");
    return verdict == std::string::npos ? "no verdict" : transcript.substr(verdict);
}

TEST_F(ApiMode2, AFrameSplitInAnEscapePairAcrossTwoReadsDecodes) {
    api_mode = 1;
    scripted::arrive(0, remote_db);
    const std::string plain = read_answer();

    SetUp();
    const Bytes wire = escaped(remote_db);
    ASSERT_EQ(remote_db.size() + 2, wire.size());
    // The first read ends on the escape mark of 0x13.
    const std::size_t mark = 6;
    ASSERT_EQ(escape_mark, wire[mark]);
    scripted::arrive(0, prefix(wire, mark + 1));
    scripted::arrive(16, Bytes(wire.begin() + mark + 1, wire.end()));
    const std::string transcript = read_answer();

    EXPECT_NE(std::string::npos,
              transcript.find("\nreceived: 16  -> Frame complete !\n" + dump(wire) + ". crc ok\n"))
        << visible(transcript);
    EXPECT_EQ(visible(after_dump(plain)), visible(after_dump(transcript)));
    EXPECT_NE(std::string::npos, transcript.find("\nRemote64    : 0 13 A2 0 40 52 2B AA "));
    EXPECT_EQ(0u, scripted::unread());
}

TEST_F(ApiMode2, AFrameOfARadioInApiModeOneFailsItsChecksum) {
    // 7D 84 is read as an escape pair: a byte short, and the wrong byte.
    scripted::arrive(0, remote_db);
    const std::string transcript = read_answer();
    EXPECT_EQ(std::string::npos, transcript.find(". crc ok")) << visible(transcript);
    EXPECT_EQ(std::string::npos, transcript.find("Remote Command Response")) << visible(transcript);
}

TEST_F(ApiMode2, ACorruptFrameIsJudgedOnItsUnescapedBytes) {
    Bytes corrupt = remote_db;
    corrupt.back() = 0x9D;
    scripted::arrive(0, escaped(corrupt));
    const std::string transcript = read_answer();
    EXPECT_NE(std::string::npos, transcript.find(dump(escaped(corrupt)) + ". crc error\n"))
        << visible(transcript);
}

TEST_F(ApiMode2, RequestsAreDumpedAndWrittenEscaped) {
    // The router as target #2: its address holds 0x13 and 0x7D.
    const Bytes router64 = hex_bytes("00 13 A2 00 40 52 2B AA");
    std::copy(router64.begin(), router64.end(), target_adr[2]);
    target_network_adr[2][0] = 0x7D;
    target_network_adr[2][1] = 0x84;
    const Bytes plain = hex_bytes("7E 00 0F 17 01 00 13 A2 00 40 52 2B AA 7D 84 02 44 42 42");
    const Bytes wire = escaped(plain);

    const std::uint8_t word[] = "##DB";
    const std::string transcript = captured([&] { API_remote_at_cmd_request(2, word, 4); });
    ASSERT_EQ(1u, scripted::writes().size());
    EXPECT_TRUE(same_bytes(wire, scripted::writes()[0]));
    EXPECT_TRUE(same_bytes(plain, Bytes(api_cmd, api_cmd + plain.size())));
    EXPECT_EQ(0u, transcript.find(dump(wire) + ". crc ok\ntx bytes: 15 Frame_ID: 1 \n"))
        << visible(transcript);
}

// The unescaped copy keeps an earlier frame's bytes past a shorter one: a
// frame too short for its decoder's fields must not show them as its own.
TEST_F(ApiMode2, AShortFrameShowsNoBytesOfTheFrameUnescapedBeforeIt) {
    scripted::arrive(0, escaped(remote_db));
    read_answer();
    scripted::arrive(virtual_clock_now() + 1, escaped(hex_bytes("7E 00 01 88 77")));
    const std::string transcript = captured([] { rs232_read(0); });
    EXPECT_NE(std::string::npos, transcript.find("\nFrame ID    : 77 "
                                                 "\ncommand     : "
                                                 "\nstatus      : -- - "
                                                 "\ndata        : \n"))
        << visible(transcript);
}

} // namespace
