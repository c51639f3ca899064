#include "frame_table.h"
#include "rx_buffer.h"
#include "xbee_api.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using AtCommandResponse = RxBuffer;
using RemoteCommandResponse = RxBuffer;
using ModemStatus = RxBuffer;

const std::string at_title = "\nFrame Type 0x88 - AT Command Response\n";
const std::string remote_title = "\nFrame Type 0x97 - Remote Command Response\n";
const std::string modem_title = "\nFrame Type 0x8A - Modem Status\n";
const std::string closing = "\n\n";

TEST_F(AtCommandResponse, PrintsTheAnswerToMyByteForByte) {
    const std::string expected = "\nFrame Type 0x88 - AT Command Response\n"
                                 "\nFrame ID    : 1 "
                                 "\ncommand     : MY"
                                 "\nstatus      : 0 - OK"
                                 "\ndata        : "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame88, at_response_my)));
}

TEST_F(AtCommandResponse, DumpsTheValueOfAQuery) {
    // A next frame in the buffer is not dumped.
    const Bytes sh_answer = joined({at_response_sh, {0x7E, 0x00, 0x02}});
    EXPECT_TRUE(same_text(at_title +
                              "\nFrame ID    : 1 "
                              "\ncommand     : SH"
                              "\nstatus      : 0 - OK"
                              "\ndata        : 0 13 A2 0 " +
                              closing,
                          decode(frame88, sh_answer)));
}

TEST_F(AtCommandResponse, NamesAnUnknownCommand) {
    EXPECT_TRUE(same_text(at_title +
                              "\nFrame ID    : 1 "
                              "\ncommand     : XX"
                              "\nstatus      : 2 - Invalid Command"
                              "\ndata        : " +
                              closing,
                          decode(frame88, at_response_xx)));
}

struct CommandStatus {
    std::uint8_t value;
    const char* shown;
    const char* at_text;
    const char* remote_text;
};

constexpr CommandStatus command_statuses[] = {
    {0x00, "0", "OK", "OK"},
    {0x01, "1", "ERROR", "ERROR"},
    {0x02, "2", "Invalid Command", "Invalid Command"},
    {0x03, "3", "Invalid Parameter", "Invalid Parameter"},
    {0x04, "4", "Tx Failure", "Remote Command Transmission Failed"},
    {0x05, "5", "", ""},
    {0x10, "10", "", ""},
    {0x80, "80", "", ""},
    {0xFF, "FF", "", ""},
};

TEST_F(AtCommandResponse, SpellsOutEachCommandStatus) {
    for (const CommandStatus& status : command_statuses) {
        SCOPED_TRACE(status.shown);
        const std::string expected = at_title +
                                     "\nFrame ID    : 1 "
                                     "\ncommand     : MY"
                                     "\nstatus      : " +
                                     status.shown + " - " + status.at_text +
                                     "\ndata        : " + closing;
        EXPECT_TRUE(
            same_text(expected, decode(frame88, with_byte(at_response_my, 7, status.value))));
    }
}

TEST_F(AtCommandResponse, ShowsTheFrameIdInHexWithoutLeadingZeros) {
    const struct {
        std::uint8_t id;
        const char* line;
    } cases[] = {
        {0x00, "\nFrame ID    : 0 "},
        {0x0A, "\nFrame ID    : A "},
        {0xFF, "\nFrame ID    : FF "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string expected = at_title + c.line +
                                     "\ncommand     : MY"
                                     "\nstatus      : 0 - OK"
                                     "\ndata        : " +
                                     closing;
        EXPECT_TRUE(same_text(expected, decode(frame88, with_byte(at_response_my, 4, c.id))));
    }
}

TEST_F(AtCommandResponse, EndsTheCommandTextAtAZeroByte) {
    const struct {
        std::uint8_t first, second;
        const char* line;
    } cases[] = {
        {0x00, 0x59, "\ncommand     : "},
        {0x4D, 0x00, "\ncommand     : M"},
        {0x00, 0x00, "\ncommand     : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Bytes frame = with_byte(with_byte(at_response_my, 5, c.first), 6, c.second);
        const std::string expected = at_title + "\nFrame ID    : 1 " + c.line +
                                     "\nstatus      : 0 - OK"
                                     "\ndata        : " +
                                     closing;
        EXPECT_TRUE(same_text(expected, decode(frame88, frame)));
    }
}

TEST_F(AtCommandResponse, WithLengthByte255DumpsOffsets8To257) {
    const Bytes frame = counting_frame(0x88, 255);
    const std::string expected = at_title +
                                 "\nFrame ID    : 4 "
                                 "\ncommand     : \\x05\\x06"
                                 "\nstatus      : 7 - "
                                 "\ndata        : " +
                                 dump(offsets(8, 257)) + closing;
    EXPECT_TRUE(same_text(expected, decode(frame88, frame)));
}

TEST_F(AtCommandResponse, ShorterThanItsFixedFieldsReadsThemFromTheNextFrame) {
    const Bytes alone = {
        0x7E,       // start delimiter
        0x00, 0x01, // length: the API identifier alone
        0x88,       // AT Command Response
        0x77,       // checksum
    };
    const Bytes frames = joined({alone, modem_status_started});
    // Offsets 4 to 7 hold 77, 7E ('~'), 00 and 02; the data dump is empty.
    EXPECT_TRUE(same_text(at_title +
                              "\nFrame ID    : 77 "
                              "\ncommand     : ~"
                              "\nstatus      : 2 - Invalid Command"
                              "\ndata        : " +
                              closing,
                          decode(frame88, frames)));
}

TEST_F(RemoteCommandResponse, PrintsAnSlAnswer) {
    const std::string expected = "\nFrame Type 0x97 - Remote Command Response\n"
                                 "\nFrame ID    : 55 "
                                 "\nRemote64    : 0 13 A2 0 40 52 2B AA "
                                 "\nRemote16    : 7D 84 "
                                 "\ncommand     : SL"
                                 "\nstatus      : 0 - OK"
                                 "\ndata        : 40 52 2B AA "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame97, remote_response_sl)));
}

TEST_F(RemoteCommandResponse, SpellsOutEachCommandStatus) {
    for (const CommandStatus& status : command_statuses) {
        SCOPED_TRACE(status.shown);
        const std::string expected = remote_title +
                                     "\nFrame ID    : 55 "
                                     "\nRemote64    : 0 13 A2 0 40 52 2B AA "
                                     "\nRemote16    : 7D 84 "
                                     "\ncommand     : SL"
                                     "\nstatus      : " +
                                     status.shown + " - " + status.remote_text +
                                     "\ndata        : 40 52 2B AA " + closing;
        EXPECT_TRUE(
            same_text(expected, decode(frame97, with_byte(remote_response_sl, 17, status.value))));
    }
}

// A radio's command name reaches the operator's terminal: a control byte or
// one above 0x7E must not (ESC c resets the terminal).
struct UnsafeCommand {
    std::uint8_t first, second;
    const char* shown;
};
constexpr UnsafeCommand unsafe_commands[] = {
    {0x1B, 'c', "\\x1Bc"},      {0x0D, 0x0A, "\\x0D\\x0A"}, {0x9B, '2', "\\x9B2"},
    {0x7F, 0xFF, "\\x7F\\xFF"}, {'\\', 'x', "\\x"},         {0x07, 0x00, "\\x07"},
};

TEST_F(AtCommandResponse, ShowsControlBytesOfTheCommandNameEscaped) {
    for (const UnsafeCommand& c : unsafe_commands) {
        SCOPED_TRACE(c.shown);
        const Bytes frame = with_byte(with_byte(at_response_my, 5, c.first), 6, c.second);
        const std::string expected = at_title + "\nFrame ID    : 1 \ncommand     : " + c.shown +
                                     "\nstatus      : 0 - OK"
                                     "\ndata        : " +
                                     closing;
        EXPECT_TRUE(same_text(expected, decode(frame88, frame)));
    }
}

TEST_F(RemoteCommandResponse, ShowsControlBytesOfTheCommandNameEscaped) {
    for (const UnsafeCommand& c : unsafe_commands) {
        SCOPED_TRACE(c.shown);
        const Bytes frame = with_byte(with_byte(remote_response_sl, 15, c.first), 16, c.second);
        const std::string expected = remote_title +
                                     "\nFrame ID    : 55 "
                                     "\nRemote64    : 0 13 A2 0 40 52 2B AA "
                                     "\nRemote16    : 7D 84 "
                                     "\ncommand     : " +
                                     c.shown +
                                     "\nstatus      : 0 - OK"
                                     "\ndata        : 40 52 2B AA " +
                                     closing;
        EXPECT_TRUE(same_text(expected, decode(frame97, frame)));
    }
}

TEST_F(RemoteCommandResponse, WithLength15HasAnEmptyDataDump) {
    const Bytes wr_answer = joined({remote_response_wr_failed, {0x7E, 0x00}});
    const std::string expected = remote_title +
                                 "\nFrame ID    : 2 "
                                 "\nRemote64    : 0 0 0 0 0 0 0 0 "
                                 "\nRemote16    : FF FE "
                                 "\ncommand     : WR"
                                 "\nstatus      : 4 - Remote Command Transmission Failed"
                                 "\ndata        : " +
                                 closing;
    EXPECT_TRUE(same_text(expected, decode(frame97, wr_answer)));
}

TEST_F(RemoteCommandResponse, EndsTheCommandTextAtAZeroByteAndShowsFrameIdsZeroAndFF) {
    const struct {
        std::uint8_t id, first, second;
        const char* id_line;
        const char* command_line;
    } cases[] = {
        {0x00, 0x00, 0x4C, "\nFrame ID    : 0 ", "\ncommand     : "},
        {0xFF, 0x53, 0x00, "\nFrame ID    : FF ", "\ncommand     : S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id_line);
        const Bytes frame =
            with_byte(with_byte(with_byte(remote_response_sl, 4, c.id), 15, c.first), 16, c.second);
        const std::string expected = remote_title + c.id_line +
                                     "\nRemote64    : 0 13 A2 0 40 52 2B AA "
                                     "\nRemote16    : 7D 84 " +
                                     c.command_line +
                                     "\nstatus      : 0 - OK"
                                     "\ndata        : 40 52 2B AA " +
                                     closing;
        EXPECT_TRUE(same_text(expected, decode(frame97, frame)));
    }
}

TEST_F(RemoteCommandResponse, WithLengthByte255DumpsOffsets18To257) {
    const Bytes frame = counting_frame(0x97, 255);
    const std::string expected = remote_title +
                                 "\nFrame ID    : 4 "
                                 "\nRemote64    : 5 6 7 8 9 A B C "
                                 "\nRemote16    : D E "
                                 "\ncommand     : \\x0F\\x10"
                                 "\nstatus      : 11 - "
                                 "\ndata        : " +
                                 dump(offsets(18, 257)) + closing;
    EXPECT_TRUE(same_text(expected, decode(frame97, frame)));
}

TEST_F(RemoteCommandResponse, ShorterThanItsFixedFieldsReadsThemFromTheBuffer) {
    const Bytes frame_id_alone = {
        0x7E,       // start delimiter
        0x00, 0x02, // length
        0x97,       // Remote Command Response
        0x21,       // frame ID
        0x47,       // checksum
    };
    const Bytes frame = joined({frame_id_alone, modem_status_started});
    // Offsets 13 to 17 hold the zeros of the cleared buffer.
    const std::string expected = remote_title +
                                 "\nFrame ID    : 21 "
                                 "\nRemote64    : 47 7E 0 2 8A 6 6F 0 "
                                 "\nRemote16    : 0 0 "
                                 "\ncommand     : "
                                 "\nstatus      : 0 - OK"
                                 "\ndata        : " +
                                 closing;
    EXPECT_TRUE(same_text(expected, decode(frame97, frame)));
}

TEST_F(ModemStatus, PrintsCoordinatorStarted) {
    const std::string expected = "\nFrame Type 0x8A - Modem Status\n"
                                 "\nstatus      : 6 - Coordinator started"
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame8A, modem_status_started)));
}

TEST_F(ModemStatus, SpellsOutEachStatusByItsWholeValue) {
    const struct {
        std::uint8_t value;
        const char* shown;
        const char* text;
    } statuses[] = {
        {0x00, "0", "Hardware reset"},
        {0x01, "1", "Watchdog timer reset"},
        {0x02, "2", "Joined network (routers and end device)"},
        {0x03, "3", "Disassociated"},
        {0x06, "6", "Coordinator started"},
        {0x07, "7", "Network security key was updated"},
        {0x0D, "D", "Voltage supply limit exceeded"},
        {0x10, "10", "Key establishment complete"},
        {0x80, "80", "Stack error"},
        {0x04, "4", ""},
        {0x05, "5", ""},
        {0x08, "8", ""},
        {0x0C, "C", ""},
        {0x0E, "E", ""},
        {0x0F, "F", ""},
        {0x11, "11", ""},
        {0x7F, "7F", ""},
        {0x81, "81", ""},
        {0xFF, "FF", ""},
    };
    for (const auto& status : statuses) {
        SCOPED_TRACE(status.shown);
        const std::string expected =
            modem_title + "\nstatus      : " + status.shown + " - " + status.text + closing;
        EXPECT_TRUE(
            same_text(expected, decode(frame8A, with_byte(modem_status_started, 4, status.value))));
    }
}

TEST_F(ModemStatus, IsPrintedTheSameWhateverItsLengthSays) {
    for (std::uint8_t L : {0x00, 0x01, 0x05, 0x80, 0xFF}) {
        SCOPED_TRACE(int(L));
        EXPECT_TRUE(same_text(modem_title + "\nstatus      : 6 - Coordinator started" + closing,
                              decode(frame8A, with_byte(modem_status_started, 2, L))));
    }
}

} // namespace
