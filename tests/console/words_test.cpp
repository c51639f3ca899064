#include "frame_table.h"
#include "hex.h"
#include "named.h"
#include "screen.h"
#include "session.h"

#include <gtest/gtest.h>

namespace {

const std::string address_file = "0013A20040522BAA7D84\n"  // #2, a router
                                 "0013A20040522BBB1234\n"; // #3, an end device
const std::string start = adapter_banner +
                          listing("0 13 A2 0 40 52 2B AA Network Adr: 7D 84 ",
                                  "0 13 A2 0 40 52 2B BB Network Adr: 12 34 ") +
                          prompt0;
const std::string no_answer = " -> Keine Antwort\n";
const std::string id_reply_shown = "\nreceived: 9  -> Frame complete !\n"
                                   "7E 0 5 88 1 49 44 0 E9 . crc ok\n"
                                   "\nFrame Type 0x88 - AT Command Response\n"
                                   "\nFrame ID    : 1 "
                                   "\ncommand     : ID"
                                   "\nstatus      : 0 - OK"
                                   "\ndata        : "
                                   "\n\n";

const std::string modem_status_shown = "\nreceived: 6  -> Frame complete !\n"
                                       "7E 0 2 8A 6 6F . crc ok\n"
                                       "\nFrame Type 0x8A - Modem Status\n"
                                       "\nstatus      : 6 - Coordinator started"
                                       "\n\n";

struct WordCase : Named<WordCase> {
    std::string scenario;
    std::string input;
    std::string expected; // after the first prompt
    std::string writes;   // every frame written, one line of hex each
};

const WordCase word_cases[] = {
    {"QuitEndsWithoutClearing", "", "#\n", "", ""},
    {"PollLooksWithoutClearingOrDraining", "", "+\n#\n",
     "looking for received data ... no data" + prompt0, ""},
    {"PollShowsAFrameThatArrived", arrive(0, modem_status_started), "+\n#\n",
     "looking for received data ... " + modem_status_shown + prompt0, ""},
    {"ClearClearsAndDrainsNothing", arrive(0, modem_status_started), "-\n+\n#\n",
     "\f" + prompt0 + "looking for received data ... " + modem_status_shown + prompt0, ""},
    {"OtherSingleCharacterIsText", "", "x\n#\n",
     "\fZigBee Transmit Request: x\n\n"
     "7E 0 F 10 1 0 0 0 0 0 0 0 0 0 0 0 0 78 76 . crc ok\n"
     "tx bytes: 13 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 0F 10 01 00 00 00 00 00 00 00 00 00 00 00 00 78 76\n"},
    {"WordDrainsWhatArrivedUnasked", arrive(0, modem_status_started), "#3\n#\n",
     "\f6 Bytes in Buffer : 7E 0 2 8A 6 6F \n"
     "\nNew Target : 3"
     "\nDestination: 0 13 a2 0 40 52 2b bb "
     "\nNetworkadr : 12 34 \n"
     "\n[ 0 13 A2 0 40 52 2B BB ] Target #3 -> ",
     ""},
    {"TargetDigitAboveFourIsInvalid", "", "#9\n#\n",
     "\f\nInvalid Device\n"
     "\nNew Target : 0"
     "\nDestination: 0 0 0 0 0 0 0 0 "
     "\nNetworkadr : 0 0 \n" +
         prompt0,
     ""},
    {"InvalidTargetKeepsTheCurrentOne", "", "#1\n#7\n#\n",
     "\f\nNew Target : 1"
     "\nDestination: 0 0 0 0 0 0 ff ff "
     "\nNetworkadr : ff fe \n" +
         prompt1 +
         "\f\nInvalid Device\n"
         "\nNew Target : 1"
         "\nDestination: 0 0 0 0 0 0 ff ff "
         "\nNetworkadr : ff fe \n" +
         prompt1,
     ""},
    {"HashAndLetterIsText", "", "#a\n#\n",
     "\fZigBee Transmit Request: #a\n\n"
     "7E 0 10 10 1 0 0 0 0 0 0 0 0 0 0 0 0 23 61 6A . crc ok\n"
     "tx bytes: 14 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 10 10 01 00 00 00 00 00 00 00 00 00 00 00 00 23 61 6A\n"},
    {"HashAndTwoDigitsIsText", "", "#12\n#\n",
     "\fZigBee Transmit Request: #12\n\n"
     "7E 0 11 10 1 0 0 0 0 0 0 0 0 0 0 0 0 23 31 32 68 . crc ok\n"
     "tx bytes: 15 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 11 10 01 00 00 00 00 00 00 00 00 00 00 00 00 23 31 32 68\n"},
    {"LocalCommandIsUpperCasedAndAnswered", reply(at_response_id), "++id\n#\n",
     "\fAT-Command: ATID\n\n"
     "7E 0 4 8 1 49 44 69 . crc ok\n"
     "tx bytes: 8 Frame_ID: 1 \n" +
         id_reply_shown + prompt0,
     "7E 00 04 08 01 49 44 69\n"},
    {"PercentCommand", "", "++%V\n#\n",
     "\fAT-Command: AT%V\n\n"
     "7E 0 4 8 1 25 56 7B . crc ok\n"
     "tx bytes: 8 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 04 08 01 25 56 7B\n"},
    {"DigitAfterPlusPlusIsText", "", "++1A\n#\n",
     "\fZigBee Transmit Request: ++1A\n\n"
     "7E 0 12 10 1 0 0 0 0 0 0 0 0 0 0 0 0 2B 2B 31 41 26 . crc ok\n"
     "tx bytes: 16 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 12 10 01 00 00 00 00 00 00 00 00 00 00 00 00 2B 2B 31 41 26\n"},
    {"PlusPlusAloneIsText", "", "++\n#\n",
     "\fZigBee Transmit Request: ++\n\n"
     "7E 0 10 10 1 0 0 0 0 0 0 0 0 0 0 0 0 2B 2B 98 . crc ok\n"
     "tx bytes: 14 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 10 10 01 00 00 00 00 00 00 00 00 00 00 00 00 2B 2B 98\n"},
    {"ThreeCharactersAreText", "", "++I\n#\n",
     "\fZigBee Transmit Request: ++I\n\n"
     "7E 0 11 10 1 0 0 0 0 0 0 0 0 0 0 0 0 2B 2B 49 4F . crc ok\n"
     "tx bytes: 15 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 11 10 01 00 00 00 00 00 00 00 00 00 00 00 00 2B 2B 49 4F\n"},
    {"RemoteCommandGoesToTheCurrentTarget", reply(remote_response_id), "#2\n##id\n#\n",
     "\f\nNew Target : 2"
     "\nDestination: 0 13 a2 0 40 52 2b aa "
     "\nNetworkadr : 7d 84 \n"
     "\n[ 0 13 A2 0 40 52 2B AA ] Target #2 -> "
     "\fRemote AT-Command: ATID\n\n"
     "7E 0 F 17 1 0 13 A2 0 40 52 2B AA 7D 84 2 49 44 3B . crc ok\n"
     "tx bytes: 13 Frame_ID: 1 \n"
     "\nreceived: 15  -> Frame complete !\n"
     "7E 0 11 97 1 0 13 A2 0 40 52 2B AA 7D 84 49 44 0 33 32 58 . crc ok\n"
     "\nFrame Type 0x97 - Remote Command Response\n"
     "\nFrame ID    : 1 "
     "\nRemote64    : 0 13 A2 0 40 52 2B AA "
     "\nRemote16    : 7D 84 "
     "\ncommand     : ID"
     "\nstatus      : 0 - OK"
     "\ndata        : 33 32 "
     "\n\n"
     "\n[ 0 13 A2 0 40 52 2B AA ] Target #2 -> ",
     "7E 00 0F 17 01 00 13 A2 00 40 52 2B AA 7D 84 02 49 44 3B\n"},
    {"TwoWordsOnOneLineAreTwoMessages", "", "hello world\n#\n",
     "\fZigBee Transmit Request: hello\n\n"
     "7E 0 13 10 1 0 0 0 0 0 0 0 0 0 0 0 0 68 65 6C 6C 6F DA . crc ok\n"
     "tx bytes: 17 Frame_ID: 1 \n" +
         no_answer + prompt0 +
         "\fZigBee Transmit Request: world\n\n"
         "7E 0 13 10 2 0 0 0 0 0 0 0 0 0 0 0 0 77 6F 72 6C 64 C5 . crc ok\n"
         "tx bytes: 17 Frame_ID: 2 \n" +
         no_answer + prompt0,
     "7E 00 13 10 01 00 00 00 00 00 00 00 00 00 00 00 00 68 65 6C 6C 6F DA\n"
     "7E 00 13 10 02 00 00 00 00 00 00 00 00 00 00 00 00 77 6F 72 6C 64 C5\n"},
    {"TextKeepsItsCase", "", "Hello\n#\n",
     "\fZigBee Transmit Request: Hello\n\n"
     "7E 0 13 10 1 0 0 0 0 0 0 0 0 0 0 0 0 48 65 6C 6C 6F FA . crc ok\n"
     "tx bytes: 17 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 13 10 01 00 00 00 00 00 00 00 00 00 00 00 00 48 65 6C 6C 6F FA\n"},
    {"NodeIdentifierIsSentAsUpperCaseText", "", "++niMyNode\n#\n",
     "\fAT-Command: ATNIMYNODE\n\n"
     "7E 0 A 8 1 4E 49 4D 59 4E 4F 44 45 93 . crc ok\n"
     "tx bytes: E Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 0A 08 01 4E 49 4D 59 4E 4F 44 45 93\n"},
    {"WordOf32CharactersIsRefused", "", "++ID0123456789ABCDEF0123456789AB\n#\n",
     "\nWord too long: at most 31 characters, nothing sent\n" + prompt0, ""},
    {"WordOf200CharactersIsRefusedWhole", "", std::string(200, 'a') + " #\n",
     "\nWord too long: at most 31 characters, nothing sent\n" + prompt0, ""},
    {"EndOfInputEndsTheRun", "", "x",
     "\fZigBee Transmit Request: x\n\n"
     "7E 0 F 10 1 0 0 0 0 0 0 0 0 0 0 0 0 78 76 . crc ok\n"
     "tx bytes: 13 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 0F 10 01 00 00 00 00 00 00 00 00 00 00 00 00 78 76\n"},
};

class Words : public testing::TestWithParam<WordCase> {};

TEST_P(Words, AreCarriedOutAsTyped) {
    const WordCase& c = GetParam();
    const Outcome result = run_session(XBEE_CONSOLE_SCRIPTED, {c.scenario, address_file, c.input});
    EXPECT_EQ(visible(start + c.expected), visible(result.out));
    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ(c.writes, result.writes);
}

INSTANTIATE_TEST_SUITE_P(Console, Words, testing::ValuesIn(word_cases), WordCase::by_name);

} // namespace
