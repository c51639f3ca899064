#include "hex.h"
#include "named.h"
#include "screen.h"
#include "session.h"

#include <gtest/gtest.h>

namespace {

const std::string valid_file = "0013A20040522BAA7D84\n";
const std::string valid_listing = listing("0 13 A2 0 40 52 2B AA Network Adr: 7D 84 ");
const std::string no_port_banner = "no com port installed \n"
                                   "\nUSB-Device : FT232R"
                                   "\nDescription: Scripted Adapter\n"
                                   "\n9600 Baud, 1 Stop-Bit, no Parity\n";

struct StartupCase : Named<StartupCase> {
    std::string scenario;
    std::optional<std::string> address_file;
    std::string input;
    std::string expected;
    int exit_code;
};

const StartupCase startup_cases[] = {
    {"NoAdapter", "fail Open 2\n", valid_file, "", "opening failed! error: 2\n", 1},
    {"AdapterNotOpened", "fail Open 3\n", valid_file, "#\n", "opening failed! error: 3\n", 1},
    {"ComPortQueryFails", "fail GetComPortNumber 4\n", valid_file, "",
     "ftHandle: HANDLE\ncomport : 0\nftStatus: 4\n", 1},
    {"NoComPortWaitsForAKeyAndGoesOn", "comport -1\n", valid_file, "\n#\n",
     no_port_banner + valid_listing + prompt0, 0},
    {"KeyWaitTakesOneCharacterOnly", "comport -1\n", valid_file, "abc\n#\n",
     no_port_banner + valid_listing + prompt0 +
         "\fZigBee Transmit Request: bc\n\n"
         "7E 0 10 10 1 0 0 0 0 0 0 0 0 0 0 0 0 62 63 29 . crc ok\n"
         "tx bytes: 14 Frame_ID: 1 \n"
         " -> Keine Antwort\n" +
         prompt0,
     0},
    {"DeviceInfoFails", "fail GetDeviceInfo 4\n", valid_file, "#\n",
     "COM Port   : 3\n"
     "\nDevice-Info failed\n"
     "\n9600 Baud, 1 Stop-Bit, no Parity\n" +
         valid_listing + prompt0,
     0},
    {"BaudRateFails", "fail SetBaudRate 7\n", valid_file, "#\n",
     "COM Port   : 3\n"
     "\nUSB-Device : FT232R"
     "\nDescription: Scripted Adapter\n"
     "SetBaudrate failed" +
         valid_listing + prompt0,
     0},
    {"CharacteristicsFail", "fail SetDataCharacteristics 6\n", valid_file, "#\n",
     "COM Port   : 3\n"
     "\nUSB-Device : FT232R"
     "\nDescription: Scripted Adapter\n"
     "\nCharacteristics failed\n" +
         valid_listing + prompt0,
     0},
    {"TimeoutsFailAlone", "fail SetTimeouts 4\n", valid_file, "#\n",
     "COM Port   : 3\n"
     "\nUSB-Device : FT232R"
     "\nDescription: Scripted Adapter\n"
     "\nTimeout failed\n"
     "\n9600 Baud, 1 Stop-Bit, no Parity\n" +
         valid_listing + prompt0,
     0},
    {"BaudRateAndCharacteristicsFail", "fail SetBaudRate 7\nfail SetDataCharacteristics 6\n",
     valid_file, "#\n",
     "COM Port   : 3\n"
     "\nUSB-Device : FT232R"
     "\nDescription: Scripted Adapter\n"
     "SetBaudrate failed\n"
     "Characteristics failed\n" +
         valid_listing + prompt0,
     0},
    {"AddressFileMissing", "", std::nullopt, "\n#\n",
     adapter_banner + "can't open 'xbee_adr.cfg'\n" + listing() + prompt0, 0},
    {"InvalidCharacterEndsTheRun", "", std::string("0x13A200"), "\n\n",
     adapter_banner + "\nInvalid character in 'xbee_adr.cfg'\n", 1},
    {"QuitAtTheFirstPrompt", "", valid_file, "#\n", adapter_banner + valid_listing + prompt0, 0},
    {"EndOfInputAtTheFirstPrompt", "", valid_file, "", adapter_banner + valid_listing + prompt0, 0},
};

class Startup : public testing::TestWithParam<StartupCase> {};

TEST_P(Startup, PrintsItsTranscriptAndEndsWithItsExitCode) {
    const StartupCase& c = GetParam();
    const Outcome result =
        run_session(XBEE_CONSOLE_SCRIPTED, {c.scenario, c.address_file, c.input});
    EXPECT_EQ(visible(c.expected), visible(without_handle(result.out)));
    EXPECT_EQ(c.exit_code, result.exit_code);
}

INSTANTIATE_TEST_SUITE_P(Console, Startup, testing::ValuesIn(startup_cases), StartupCase::by_name);

} // namespace
