#include "hex.h"
#include "named.h"
#include "screen.h"
#include "session.h"

#include <gtest/gtest.h>

namespace {

const std::string zero = "0 0 0 0 0 0 0 0 Network Adr: 0 0 ";
const std::string router = "0 13 A2 0 40 52 2B AA Network Adr: 7D 84 ";
const std::string end_device = "0 13 A2 0 40 52 2B BB Network Adr: 12 34 ";
const std::string nowhere = "1 2 3 4 5 6 7 8 Network Adr: 9 A ";
const std::string router_digits = "0013A20040522BAA7D84";
const std::string end_device_digits = "0013A20040522BBB1234";
const std::string nowhere_digits = "0102030405060708090A";

struct FileCase : Named<FileCase> {
    std::string content;
    std::string targets[3]; // the listing lines of #2, #3 and #4
};

const FileCase loaded_cases[] = {
    {"Empty", "", {zero, zero, zero}},
    {"OneLineSetsTargetTwoOnly", router_digits + "\n", {router, zero, zero}},
    {"ThreeLinesWithCarriageReturns",
     router_digits + "\r\n" + end_device_digits + "\r\n" + nowhere_digits + "\r\n",
     {router, end_device, nowhere}},
    {"RecordsNeedNoLinesOfTheirOwn", router_digits + end_device_digits, {router, end_device, zero}},
    {"LowerCaseDigits", "0013a20040522baa7d84\n", {router, zero, zero}},
    {"DigitsOfOneByteSplitByALineBreak", "0013A2004\n0522BAA7D84\n", {router, zero, zero}},
    {"ControlCodesUpTo29AreSkipped",
     std::string("00\t13\x01\x1D"
                 "A2\x0B"
                 "00") +
         std::string(1, '\0') + "40522BAA7D84",
     {router, zero, zero}},
    {"FourthRecordIgnored",
     router_digits + "\n" + end_device_digits + "\n" + nowhere_digits + "\n" + router_digits + "\n",
     {router, end_device, nowhere}},
    {"TextAfterTheThirdRecordIgnored",
     router_digits + end_device_digits + nowhere_digits + " notes: x = 0x12!\n",
     {router, end_device, nowhere}},
    {"TwentyOneDigitsDropTheLastOne", router_digits + "F", {router, zero, zero}},
    {"TwentyFiveDigits",
     router_digits + "ABCDE",
     {router, "AB CD 0 0 0 0 0 0 Network Adr: 0 0 ", zero}},
};

class AddressFileLoads : public testing::TestWithParam<FileCase> {};

TEST_P(AddressFileLoads, ListsTheTargetsAndGoesOn) {
    const FileCase& c = GetParam();
    const Outcome result = run_session(XBEE_CONSOLE_SCRIPTED, {"", c.content, "#\n"});
    EXPECT_EQ(visible(adapter_banner + listing(c.targets[0], c.targets[1], c.targets[2]) + prompt0),
              visible(result.out));
    EXPECT_EQ(0, result.exit_code);
}

INSTANTIATE_TEST_SUITE_P(Console, AddressFileLoads, testing::ValuesIn(loaded_cases),
                         FileCase::by_name);

struct InvalidCase : Named<InvalidCase> {
    std::string content;
};

const InvalidCase invalid_cases[] = {
    {"BlankBetweenGroups", "0013A200 40522BAA 7D84\n"},
    {"HexPrefix", "0x0013A20040522BAA7D84\n"},
    {"Code30", std::string("0013") + '\x1E' + "A20040522BAA7D84"},
    {"Code31", std::string("0013") + '\x1F' + "A20040522BAA7D84"},
    {"BinaryJunk", std::string("\x7F\x45\x4C\x46\x02\x01\x01", 7)},
    {"ByteAbove127", std::string("00\xC3\xA4", 4)},
    {"InvalidInTheThirdRecord", router_digits + end_device_digits + "01020304G5"},
};

class AddressFileInvalid : public testing::TestWithParam<InvalidCase> {};

TEST_P(AddressFileInvalid, EndsTheRunAfterTwoKeyWaits) {
    const Outcome result = run_session(XBEE_CONSOLE_SCRIPTED, {"", GetParam().content, "\n\n#\n"});
    EXPECT_EQ(visible(adapter_banner + "\nInvalid character in 'xbee_adr.cfg'\n"),
              visible(result.out));
    EXPECT_EQ(1, result.exit_code);
}

INSTANTIATE_TEST_SUITE_P(Console, AddressFileInvalid, testing::ValuesIn(invalid_cases),
                         InvalidCase::by_name);

} // namespace
