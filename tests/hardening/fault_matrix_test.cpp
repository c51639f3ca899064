// Every D2XX call failing at each place the terminal makes it, with each status
// it can plausibly return: the exact transcript, the exit code, an end in time
// and standard error exactly as expected (nothing, unless the address file is
// at fault).
#include "d2xx.h"
#include "frame_table.h"
#include "hex.h"
#include "screen.h"
#include "session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---- the radio's side ---------------------------------------------------

// The answer to ATAP cut after its length.
const Bytes ap_head = {0x7E, 0x00, 0x05};
const Bytes ap_rest = {0x88, 0x01, 0x41, 0x50, 0x00, 0xE5};

// $S stands for the status under test.
std::string fail(const std::string& call, unsigned nth, bool reports_bytes = false) {
    return "fail " + call + " $S " + std::to_string(nth) + (reports_bytes ? " bytes" : "") + "\n";
}

// ---- the screen ---------------------------------------------------------

const std::string start = adapter_banner + listing() + prompt0;

const std::string clear = "\f";
const std::string poll = "looking for received data ... ";
const std::string no_answer = " -> Keine Antwort\n";
const std::string write_failed = "Write Failed: 0 ";
// Nothing arrived, so nothing is judged.
const std::string nothing_read = "\nreceived: 0 \n"
                                 "Error reading\n";

const std::string ap_request = "AT-Command: ATAP\n\n"
                               "7E 0 4 8 1 41 50 65 . crc ok\n";
const std::string ap_written = "tx bytes: 8 Frame_ID: 1 \n";
const std::string ap_decoded = "\nFrame Type 0x88 - AT Command Response\n"
                               "\nFrame ID    : 1 "
                               "\ncommand     : AP"
                               "\nstatus      : 0 - OK"
                               "\ndata        : "
                               "\n\n";
const std::string ap_answer = "\nreceived: 9  -> Frame complete !\n"
                              "7E 0 5 88 1 41 50 0 E5 . crc ok\n" +
                              ap_decoded;
const std::string ap_exchange = ap_request + ap_written + ap_answer;
// The first four bytes of the answer: too few to decode.
const std::string ap_head_read = "\nreceived: 4  -> Frame incomplete\n"
                                 "Error reading\n";
const std::string ap_tail_drained = "5 Bytes in Buffer : 1 41 50 0 E5 \n";
const std::string modem_decoded = "\nFrame Type 0x8A - Modem Status\n"
                                  "\nstatus      : 6 - Coordinator started"
                                  "\n\n";
const std::string modem_answer = "\nreceived: 6  -> Frame complete !\n"
                                 "7E 0 2 8A 6 6F . crc ok\n" +
                                 modem_decoded;
const std::string modem_drained = "6 Bytes in Buffer : 7E 0 2 8A 6 6F \n";
const std::string target0 = "\nNew Target : 0"
                            "\nDestination: 0 0 0 0 0 0 0 0 "
                            "\nNetworkadr : 0 0 \n";
const std::string target1 = "\nNew Target : 1"
                            "\nDestination: 0 0 0 0 0 0 ff ff "
                            "\nNetworkadr : ff fe \n";

// ---- the matrix ---------------------------------------------------------

const std::vector<FT_STATUS> usual = {FT_INVALID_HANDLE, FT_DEVICE_NOT_FOUND,  FT_DEVICE_NOT_OPENED,
                                      FT_IO_ERROR,       FT_INVALID_PARAMETER, FT_OTHER_ERROR};
// What every call on an unplugged adapter returns.
const std::vector<FT_STATUS> unplugged = {FT_IO_ERROR};
const std::vector<FT_STATUS> opening = {FT_DEVICE_NOT_FOUND,  FT_DEVICE_NOT_OPENED,
                                        FT_IO_ERROR,          FT_INSUFFICIENT_RESOURCES,
                                        FT_INVALID_PARAMETER, FT_OTHER_ERROR};
const std::vector<FT_STATUS> baud = {FT_INVALID_HANDLE,    FT_DEVICE_NOT_FOUND,  FT_IO_ERROR,
                                     FT_INVALID_PARAMETER, FT_INVALID_BAUD_RATE, FT_OTHER_ERROR};

struct StatusName {
    FT_STATUS status;
    const char* name;
};
constexpr StatusName status_names[] = {
    {FT_INVALID_HANDLE, "InvalidHandle"},
    {FT_DEVICE_NOT_FOUND, "DeviceNotFound"},
    {FT_DEVICE_NOT_OPENED, "DeviceNotOpened"},
    {FT_IO_ERROR, "IoError"},
    {FT_INSUFFICIENT_RESOURCES, "InsufficientResources"},
    {FT_INVALID_PARAMETER, "InvalidParameter"},
    {FT_INVALID_BAUD_RATE, "InvalidBaudRate"},
    {FT_OTHER_ERROR, "OtherError"},
};

// Each poll of the first answer, after the first word's drain.
std::string every_poll_fails() {
    std::string lines;
    for (unsigned nth = 2; nth <= 601; ++nth) {
        lines += fail("GetStatus", nth);
    }
    return lines;
}

struct FaultSite {
    const char* name;
    const std::vector<FT_STATUS>* statuses;
    std::string scenario; // $S: the status
    std::string input;
    std::string expected; // the whole standard output; $S: the status
    int exit_code;
    std::optional<std::string> address_file = "";
    std::string err = ""; // the whole standard error
};

const FaultSite sites[] = {
    {"OpenFails", &opening, fail("Open", 1), "", "opening failed! error: $S\n", 1},
    {"ComPortQueryFails", &usual, fail("GetComPortNumber", 1), "",
     "ftHandle: HANDLE\ncomport : 0\nftStatus: $S\n", 1},
    {"DeviceInfoFails", &usual, fail("GetDeviceInfo", 1) + reply(at_response_ap), "++ap\n#\n",
     banner_com_port + "\nDevice-Info failed\n" + banner_line_set + listing() + prompt0 + clear +
         ap_exchange + prompt0,
     0},
    {"BaudRateFails", &baud, fail("SetBaudRate", 1) + reply(at_response_ap), "++ap\n#\n",
     banner_com_port + banner_device_info + "SetBaudrate failed" + listing() + prompt0 + clear +
         ap_exchange + prompt0,
     0},
    {"DataCharacteristicsFail", &usual, fail("SetDataCharacteristics", 1) + reply(at_response_ap),
     "++ap\n#\n",
     banner_com_port + banner_device_info + "\nCharacteristics failed\n" + listing() + prompt0 +
         clear + ap_exchange + prompt0,
     0},
    {"TimeoutsFail", &usual, fail("SetTimeouts", 1) + reply(at_response_ap), "++ap\n#\n",
     banner_com_port + banner_device_info + "\nTimeout failed\n" + banner_line_set + listing() +
         prompt0 + clear + ap_exchange + prompt0,
     0},

    // The drain gives up and leaves what waits to the read that follows,
    // which shows it and awaits the answer behind it.
    {"StatusFailsInTheFirstDrain", &usual,
     arrive(0, modem_status_started) + reply(at_response_ap) + fail("GetStatus", 1), "++ap\n+\n#\n",
     start + clear + ap_request + ap_written +
         "\nreceived: F  -> more than 1 Frame\n"
         "7E 0 2 8A 6 6F . crc ok\n"
         "7E 0 5 88 1 41 50 0 E5 . crc ok\n" +
         modem_decoded + ap_decoded + prompt0 + poll + "no data" + prompt0,
     0},
    {"StatusFailsLaterInADrain", &usual,
     arrive(0, modem_status_started) + arrive(16, at_response_ap) + fail("GetStatus", 2),
     "#1\n+\n#\n", start + clear + modem_drained + target1 + prompt1 + poll + ap_answer + prompt1,
     0},
    // A failed poll is an empty poll.
    {"StatusFailsAtTheFirstPoll", &usual, reply(at_response_ap, 0) + fail("GetStatus", 2),
     "++ap\n#\n", start + clear + ap_exchange + prompt0, 0},
    {"StatusFailsAtEveryPoll", &usual, reply(at_response_ap) + every_poll_fails(), "++ap\n+\n#\n",
     start + clear + ap_request + ap_written + no_answer + prompt0 + poll + ap_answer + prompt0, 0},
    // Queries: the drain's, the poll's, whose count the first read takes,
    // then one per look for the rest, which comes a tick later: the first
    // look fails.
    {"StatusFailsAtTheFirstLookForTheRest", &usual,
     reply(at_response_ap, 0, 4, 1) + fail("GetStatus", 3), "++ap\n#0\n#\n",
     start + clear + ap_request + ap_written + ap_head_read + prompt0 + clear + ap_tail_drained +
         target0 + prompt0,
     0},
    // The rest in two chunks 4 ticks apart, each found by a look of its
    // own: the look that finds the last byte fails.
    {"StatusFailsLaterInTheCollection", &usual,
     reply(at_response_ap, 0, 4, 4) + fail("GetStatus", 4), "++ap\n#0\n#\n",
     start + clear + ap_request + ap_written +
         "\nreceived: 8  -> Frame incomplete\nError reading\n" + prompt0 + clear +
         "1 Bytes in Buffer : E5 \n" + target0 + prompt0,
     0},

    {"ReadFailsInTheFirstDrain", &usual, arrive(0, modem_status_started) + fail("Read", 1),
     "#1\n+\n#\n", start + clear + target1 + prompt1 + poll + modem_answer + prompt1, 0},
    {"ReadFailsInTheFirstDrainWithItsBytes", &usual,
     arrive(0, modem_status_started) + fail("Read", 1, true), "#1\n+\n#\n",
     start + clear + modem_drained + target1 + prompt1 + poll + "no data" + prompt1, 0},
    // A drain reads on only for a frame still arriving: here the answer,
    // whose head came with the modem status.
    {"ReadFailsLaterInADrain", &usual,
     arrive(0, joined({modem_status_started, ap_head})) + arrive(16, ap_rest) + fail("Read", 2),
     "#1\n+\n#\n",
     start + clear + "9 Bytes in Buffer : 7E 0 2 8A 6 6F \n7E 0 5 . crc not checked\n" + target1 +
         prompt1 + poll +
         "\nNo Start Delimiter 0x7E\nreceived: 6 \n88 1 41 50 0 E5 . not a frame\n" + prompt1,
     0},
    {"ReadFailsLaterInADrainWithItsBytes", &usual,
     arrive(0, joined({modem_status_started, ap_head})) + arrive(16, ap_rest) +
         fail("Read", 2, true),
     "#1\n+\n#\n",
     start + clear + "15 Bytes in Buffer : 7E 0 2 8A 6 6F 7E 0 5 88 1 41 50 0 E5 \n" + target1 +
         prompt1 + poll + "no data" + prompt1,
     0},
    {"ReadFailsAsTheCollectionBegins", &usual, reply(at_response_ap) + fail("Read", 1),
     "++ap\n+\n#\n",
     start + clear + ap_request + ap_written + nothing_read + prompt0 + poll + ap_answer + prompt0,
     0},
    {"ReadFailsAsTheCollectionBeginsWithItsBytes", &usual,
     reply(at_response_ap) + fail("Read", 1, true), "++ap\n+\n#\n",
     start + clear + ap_request + ap_written +
         "\nreceived: 9  -> Frame complete !\nError reading\n" + ap_decoded + prompt0 + poll +
         "no data" + prompt0,
     0},
    // The rest in one chunk: a drain does not wait for bytes that are no
    // frame.
    {"ReadFailsLaterInTheCollection", &usual, reply(at_response_ap, 0, 5, 16) + fail("Read", 2),
     "++ap\n#0\n#\n",
     start + clear + ap_request + ap_written +
         "\nreceived: 5  -> Frame incomplete\nError reading\n" + prompt0 + clear +
         "4 Bytes in Buffer : 41 50 0 E5 \n" + target0 + prompt0,
     0},
    {"ReadFailsLaterInTheCollectionWithItsBytes", &usual,
     reply(at_response_ap, 0, 5, 16) + fail("Read", 2, true), "++ap\n#0\n#\n",
     start + clear + ap_request + ap_written +
         "\nreceived: 9  -> Frame complete !\nError reading\n" + ap_decoded + prompt0 + clear +
         target0 + prompt0,
     0},

    // A write that failed never reached the radio: no answer comes.
    {"WriteFailsForALocalCommand", &usual, reply(at_response_ap) + fail("Write", 1),
     "++ap\n#0\n#\n",
     start + clear + ap_request + write_failed + no_answer + prompt0 + clear + target0 + prompt0,
     0},
    {"WriteFailsForAText", &usual, reply(at_response_ap) + fail("Write", 1), "hi\n#\n",
     start + clear + "ZigBee Transmit Request: hi\n\n" +
         "7E 0 10 10 1 0 0 0 0 0 0 0 0 0 0 0 0 68 69 1D . crc ok\n" + write_failed + no_answer +
         prompt0,
     0},
    {"WriteFailsForARemoteCommand", &usual, reply(at_response_ap) + fail("Write", 1), "##ap\n#\n",
     start + clear + "Remote AT-Command: ATAP\n\n" +
         "7E 0 F 17 1 0 0 0 0 0 0 0 0 0 0 2 41 50 54 . crc ok\n" + write_failed + no_answer +
         prompt0,
     0},
    {"WriteFailsLater", &usual, reply(at_response_ap) + fail("Write", 2), "++ap\n++ap\n#\n",
     start + clear + ap_exchange + prompt0 + clear + "AT-Command: ATAP\n\n" +
         "7E 0 4 8 2 41 50 64 . crc ok\n" + write_failed + no_answer + prompt0,
     0},

    // Its status is not looked at.
    {"CloseFailsAtTheEnd", &usual, fail("Close", 1), "#\n", start, 0},
    {"CloseFailsAfterAnInvalidAddressFile", &usual, fail("Close", 1), "\n\n",
     banner_com_port + banner_device_info + banner_line_set +
         "\nInvalid character in 'xbee_adr.cfg'\n",
     1, std::string("0x"),
     "xbee-console-scripted: xbee_adr.cfg:1:2: byte 0x78 is not a hexadecimal digit\n"},

    // Every call after the start-up fails: each word reports it, quit still quits.
    {"EveryCallFailsAfterTheStartUp", &usual,
     arrive(0, modem_status_started) + reply(at_response_ap) + fail("GetStatus", 0) +
         fail("Read", 0) + fail("Write", 0) + fail("Close", 0),
     "++ap\nhi\n+\n#1\n#\n",
     start + clear + ap_request + write_failed + no_answer + prompt0 + clear +
         "ZigBee Transmit Request: hi\n\n" +
         "7E 0 10 10 2 0 0 0 0 0 0 0 0 0 0 0 0 68 69 1C . crc ok\n" + write_failed + no_answer +
         prompt0 + poll + "no data" + prompt0 + clear + target1 + prompt1,
     0},

    // The adapter unplugged while a word waits for its answer: the back end
    // knows, so the next word ends the session, unsent, and fails the run.
    {"UnpluggedDuringAWait", &unplugged, reply(at_response_ap) + "unplug 3000\n",
     "++ap\nhi\n+\n#\n",
     start + clear + ap_exchange + prompt0 + clear + "ZigBee Transmit Request: hi\n\n" +
         "7E 0 10 10 2 0 0 0 0 0 0 0 0 0 0 0 0 68 69 1C . crc ok\n" +
         "tx bytes: 14 Frame_ID: 2 \n" + no_answer + prompt0,
     1, "",
     "xbee-console-scripted: the adapter is gone: '+' not sent and the session ends; plug it in "
     "and start again, or start with --reconnect to wait for it\n"},
};

struct FaultCase {
    const FaultSite* site;
    FT_STATUS status;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.site->name << " with status " << c.status;
}

std::vector<FaultCase> all_cases() {
    std::vector<FaultCase> cases;
    for (const FaultSite& site : sites) {
        for (FT_STATUS status : *site.statuses) {
            cases.push_back({&site, status});
        }
    }
    return cases;
}

std::string with_status(std::string text, FT_STATUS status) {
    for (std::size_t at = text.find("$S"); at != std::string::npos; at = text.find("$S", at)) {
        text.replace(at, 2, std::to_string(status));
    }
    return text;
}

std::string status_name(FT_STATUS status) {
    for (const StatusName& entry : status_names) {
        if (entry.status == status) {
            return entry.name;
        }
    }
    return "Status" + std::to_string(status);
}

class FaultMatrix : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, PrintsWhatTheFailureCallsForAndEndsWithItsExitCode) {
    const FaultSite& site = *GetParam().site;
    const FT_STATUS status = GetParam().status;
    const Outcome outcome = run_session(
        XBEE_CONSOLE_SCRIPTED, {with_status(site.scenario, status), site.address_file, site.input});
    ASSERT_EQ(0, outcome.signal) << "killed by a signal (a crash, or the time limit)";
    EXPECT_EQ(visible(with_status(site.expected, status)), visible(without_handle(outcome.out)));
    EXPECT_EQ(site.exit_code, outcome.exit_code);
    EXPECT_EQ(site.err, outcome.err);
}

INSTANTIATE_TEST_SUITE_P(Hardening, FaultMatrix, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.site->name) + "_" +
                                    status_name(info.param.status);
                         });

} // namespace
