// Bytes at the prompt that no keyboard sends, and words at and past the size
// of the word buffer: each word is carried out as typed or refused whole, and
// nothing but the frame it makes reaches the adapter.
#include "frame_table.h"
#include "hex.h"
#include "named.h"
#include "screen.h"
#include "session.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string start = adapter_banner + listing();
const std::string no_answer = " -> Keine Antwort\n";
const std::string too_long = "\nWord too long: at most 31 characters, nothing sent\n";
const std::string holds_nul = "\nWord holds a NUL byte, nothing sent\n";

const std::string letters31 = "abcdefghijklmnopqrstuvwxyz01234";
const std::string letters32 = letters31 + "5";
// 27 digits, an odd count: a lone first digit, then thirteen pairs.
const std::string digits27 = "123456789ABCDEF123456789ABC";

struct PromptCase : Named<PromptCase> {
    std::string input;
    std::string expected; // after the first prompt
    std::string writes;   // every frame written, one line of hex each
};

const PromptCase prompt_cases[] = {
    {"BytesAbove127AreSentAsText", "\x80\xFE\xFF\n#\n",
     "\fZigBee Transmit Request: \x80\xFE\xFF\n\n"
     "7E 0 11 10 1 0 0 0 0 0 0 0 0 0 0 0 0 80 FE FF 71 . crc ok\n"
     "tx bytes: 15 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 11 10 01 00 00 00 00 00 00 00 00 00 00 00 00 80 FE FF 71\n"},
    // Bytes above 127 are no letters: neither upper-cased nor a command letter.
    {"BytesAbove127AreNoLetters", "++n\xE9 ++\xE1\x62\n#\n",
     "\fAT-Command: ATN\xE9\n\n"
     "7E 0 4 8 1 4E E9 BF . crc ok\n"
     "tx bytes: 8 Frame_ID: 1 \n" +
         no_answer + prompt0 +
         "\fZigBee Transmit Request: ++\xE1\x62\n\n"
         "7E 0 12 10 2 0 0 0 0 0 0 0 0 0 0 0 0 2B 2B E1 62 54 . crc ok\n"
         "tx bytes: 16 Frame_ID: 2 \n" +
         no_answer + prompt0,
     "7E 00 04 08 01 4E E9 BF\n"
     "7E 00 12 10 02 00 00 00 00 00 00 00 00 00 00 00 00 2B 2B E1 62 54\n"},
    // A NUL would cut the word short: a truncated command must not go out.
    {"WordsHoldingANulByteAreRefused", "ab\0cd ++id12\0ff \0x #\0x\n#\n"s,
     holds_nul + prompt0 + holds_nul + prompt0 + holds_nul + prompt0 + holds_nul + prompt0, ""},
    {"ControlCharactersBelongToTheWord", "a\x01\x1B\n#\n",
     "\fZigBee Transmit Request: a\x01\x1B\n\n"
     "7E 0 11 10 1 0 0 0 0 0 0 0 0 0 0 0 0 61 1 1B 71 . crc ok\n"
     "tx bytes: 15 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 11 10 01 00 00 00 00 00 00 00 00 00 00 00 00 61 01 1B 71\n"},
    {"CarriageReturnsTabsAndFormFeedsSeparateWords", "++ap\r\n#1\t#9\f#\r\n",
     "\fAT-Command: ATAP\n\n"
     "7E 0 4 8 1 41 50 65 . crc ok\n"
     "tx bytes: 8 Frame_ID: 1 \n" +
         no_answer + prompt0 +
         "\f\nNew Target : 1"
         "\nDestination: 0 0 0 0 0 0 ff ff "
         "\nNetworkadr : ff fe \n"
         "\n[ 0 0 0 0 0 0 FF FF ] Target #1 -> "
         "\f\nInvalid Device\n"
         "\nNew Target : 1"
         "\nDestination: 0 0 0 0 0 0 ff ff "
         "\nNetworkadr : ff fe \n"
         "\n[ 0 0 0 0 0 0 FF FF ] Target #1 -> ",
     hex_text(at_command_ap) + "\n"},

    {"TextOf31CharactersMakesTheLargestFrame", letters31 + "\n#\n",
     "\fZigBee Transmit Request: " + letters31 +
         "\n\n"
         "7E 0 2D 10 1 0 0 0 0 0 0 0 0 0 0 0 0 "
         "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 71 72 73 74 75 76 77 78 79 7A "
         "30 31 32 33 34 D5 . crc ok\n"
         "tx bytes: 31 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 2D 10 01 00 00 00 00 00 00 00 00 00 00 00 00 "
     "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 71 72 73 74 75 76 77 78 79 7A "
     "30 31 32 33 34 D5\n"},
    {"LocalCommandOf31CharactersPacks27Digits", "++id" + digits27 + "\n#\n",
     "\fAT-Command: ATID" + digits27 +
         "\n\n"
         "7E 0 12 8 1 49 44 1 23 45 67 89 AB CD EF 12 34 56 78 9A BC 3F . crc ok\n"
         "tx bytes: 16 Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 12 08 01 49 44 01 23 45 67 89 AB CD EF 12 34 56 78 9A BC 3F\n"},
    {"RemoteCommandOf31CharactersSendsItsText", "##ni" + letters31.substr(0, 27) + "\n#\n",
     "\fRemote AT-Command: ATNIABCDEFGHIJKLMNOPQRSTUVWXYZ0\n\n"
     "7E 0 2A 17 1 0 0 0 0 0 0 0 0 0 0 2 4E 49 "
     "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 30 "
     "3F . crc ok\n"
     "tx bytes: 2E Frame_ID: 1 \n" +
         no_answer + prompt0,
     "7E 00 2A 17 01 00 00 00 00 00 00 00 00 00 00 02 4E 49 "
     "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 30 3F\n"},
    {"WordsOf32CharactersAreRefusedWhateverTheirKind",
     letters32 + " ##ni" + letters31.substr(0, 28) + " ++id" + digits27 + "F #\n",
     too_long + prompt0 + too_long + prompt0 + too_long + prompt0, ""},
    {"LineOf100000CharactersIsRefusedAndTheNextWordCarriedOut",
     std::string(100000, 'z') + "\n++ap\n#\n",
     too_long + prompt0 +
         "\fAT-Command: ATAP\n\n"
         "7E 0 4 8 1 41 50 65 . crc ok\n"
         "tx bytes: 8 Frame_ID: 1 \n" +
         no_answer + prompt0,
     hex_text(at_command_ap) + "\n"},
    {"LineOf100000NulBytesIsRefused", std::string(100000, '\0') + "\n#\n", too_long + prompt0, ""},
};

class PromptInput : public testing::TestWithParam<PromptCase> {};

TEST_P(PromptInput, IsCarriedOutAsTypedOrRefusedWhole) {
    const PromptCase& c = GetParam();
    const Outcome outcome = run_session(XBEE_CONSOLE_SCRIPTED, {"", "", c.input});
    ASSERT_EQ(0, outcome.signal) << "killed by a signal (a crash, or the time limit)";
    EXPECT_EQ(visible(start + prompt0 + c.expected), visible(outcome.out));
    EXPECT_EQ(c.writes, outcome.writes);
    EXPECT_EQ(0, outcome.exit_code);
    EXPECT_EQ("", outcome.err);
}

INSTANTIATE_TEST_SUITE_P(Hardening, PromptInput, testing::ValuesIn(prompt_cases),
                         PromptCase::by_name);

// Word k of a long line: 31 letters, the last ones spelling k.
std::string word_of_31(unsigned k) {
    std::string word(31, 'a');
    for (std::size_t at = word.size(); k != 0; k /= 26) {
        word[--at] = static_cast<char>('a' + k % 26);
    }
    return word;
}

std::string transmit_request_to_target0(std::uint8_t id, const std::string& word) {
    // Addresses of target #0, radius and options are all zero.
    return hex_text(framed(joined({{0x10, id}, Bytes(12, 0x00), bytes_of(word)}))) + "\n";
}

TEST(PromptInput, LineOf100000CharactersOfWordsOf31And32SendsOnlyThe31s) {
    std::string line;
    std::string writes;
    unsigned pairs = 0;
    for (std::uint8_t id = 1; line.size() < 100000; ++pairs, id = id == 255 ? 1 : id + 1) {
        const std::string word = word_of_31(pairs);
        line += word + " " + word + "z ";
        writes += transmit_request_to_target0(id, word);
    }
    const Outcome outcome = run_session(XBEE_CONSOLE_SCRIPTED, {"", "", line + "\n#\n"}, 120);
    ASSERT_EQ(0, outcome.signal) << "killed by a signal (a crash, or the time limit)";
    EXPECT_EQ(writes, outcome.writes);
    EXPECT_EQ(pairs, occurrences(outcome.out, too_long));
    EXPECT_EQ(pairs, occurrences(outcome.out, "tx bytes: 31 Frame_ID: "));
    EXPECT_EQ(0, outcome.exit_code);
    EXPECT_EQ("", outcome.err);
}

} // namespace
