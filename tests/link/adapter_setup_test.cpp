#include "link_fixture.h"
#include "named.h"

#include <vector>

namespace {

using scripted::Call;

class AdapterSetup : public LinkTest {};

struct LineCase : Named<LineCase> {
    std::vector<Call> failing;
    std::string transcript;
    bool result;
    FT_STATUS last_status;
};

class LineSetup : public LinkTest, public testing::WithParamInterface<LineCase> {};

TEST_P(LineSetup, MakesAllThreeCallsAndReportsEachFailure) {
    const LineCase& c = GetParam();
    for (Call call : c.failing) {
        scripted::fail(call, FT_IO_ERROR);
    }
    bool result = false;
    EXPECT_EQ(visible(c.transcript), visible(captured([&] { result = SetDevice_Baudrate(); })));
    EXPECT_EQ(c.result, result);
    const std::vector<Call> order = {Call::SetBaudRate, Call::SetDataCharacteristics,
                                     Call::SetTimeouts};
    EXPECT_EQ(order, scripted::calls());
    // The status kept is that of the time-out call, the last one made.
    EXPECT_EQ(c.last_status, ftStatus);
}

INSTANTIATE_TEST_SUITE_P(
    SetDevice_Baudrate, LineSetup,
    testing::Values(
        LineCase{"NothingFails", {}, "\n9600 Baud, 1 Stop-Bit, no Parity\n", true, FT_OK},
        LineCase{"BaudRateFails", {Call::SetBaudRate}, "SetBaudrate failed", false, FT_OK},
        LineCase{"CharacteristicsFail",
                 {Call::SetDataCharacteristics},
                 "\nCharacteristics failed\n",
                 false,
                 FT_OK},
        LineCase{"TimeoutsFailButTheLineIsSet",
                 {Call::SetTimeouts},
                 "\nTimeout failed\n\n9600 Baud, 1 Stop-Bit, no Parity\n",
                 true,
                 FT_IO_ERROR},
        LineCase{"BaudRateAndCharacteristicsFail",
                 {Call::SetBaudRate, Call::SetDataCharacteristics},
                 "SetBaudrate failed\nCharacteristics failed\n",
                 false,
                 FT_OK}),
    LineCase::by_name);

TEST_F(AdapterSetup, SetsNineSixHundredEightNOneAndHundredMillisecondTimeouts) {
    captured([] { SetDevice_Baudrate(); });
    const scripted::Line& line = scripted::line();
    EXPECT_EQ(9600u, line.baud);
    EXPECT_EQ(FT_BITS_8, line.word_length);
    EXPECT_EQ(FT_STOP_BITS_1, line.stop_bits);
    EXPECT_EQ(FT_PARITY_NONE, line.parity);
    EXPECT_EQ(100u, line.read_timeout);
    EXPECT_EQ(100u, line.write_timeout);
}

struct TypeCase {
    FT_DEVICE type;
    const char* name;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << "type " << c.type;
}

class DeviceType : public LinkTest, public testing::WithParamInterface<TypeCase> {};

TEST_P(DeviceType, IsNamedFromTheTypeTable) {
    scripted::set_device(GetParam().type, "XBee USB Board");
    const std::string expected =
        std::string("\nUSB-Device : ") + GetParam().name + "\nDescription: XBee USB Board\n";
    EXPECT_EQ(visible(expected), visible(captured([] { GetDevice_Info(); })));
    EXPECT_EQ(FT_OK, ftStatus);
}

// The product string comes from the USB device: whatever it holds beyond
// printable ASCII is shown, not sent to the terminal.
TEST_F(AdapterSetup, ShowsControlBytesOfTheDescriptionEscaped) {
    const struct {
        const char* description;
        const char* shown;
    } cases[] = {
        {"XBee\x1B"
         "c",
         "XBee\\x1Bc"},
        {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"line\rover", "line\\x0Dover"},
        {"caf\xC3\xA9", "caf\\xC3\\xA9"},
        {"back\\slash ~", "back\\slash ~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        scripted::set_device(FT_DEVICE_232R, c.description);
        const std::string expected =
            std::string("\nUSB-Device : FT232R\nDescription: ") + c.shown + "\n";
        EXPECT_EQ(visible(expected), visible(captured([] { GetDevice_Info(); })));
    }
}

// Code 3 is the library's unknown device and 4 its FT2232C.
INSTANTIATE_TEST_SUITE_P(GetDevice_Info, DeviceType,
                         testing::Values(TypeCase{0, "FTU232BM"}, TypeCase{1, "FT232AM"},
                                         TypeCase{2, "FT8100AX"}, TypeCase{3, "unbekannt"},
                                         TypeCase{4, "FT2232C/L/D"}, TypeCase{5, "FT232R"},
                                         TypeCase{6, "FT2232H"}, TypeCase{7, "FT4232H"},
                                         TypeCase{8, "unbekannt"}, TypeCase{9, "unbekannt"}),
                         [](const testing::TestParamInfo<TypeCase>& info) {
                             return "Code" + std::to_string(info.param.type);
                         });

TEST_F(AdapterSetup, FailedDeviceInfoPrintsOnlyItsOwnLine) {
    scripted::fail(Call::GetDeviceInfo, FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(visible("\nDevice-Info failed\n"), visible(captured([] { GetDevice_Info(); })));
    EXPECT_EQ(FT_DEVICE_NOT_OPENED, ftStatus);
}

struct DelayCase {
    std::uint32_t start;
    std::uint32_t ticks;
};

void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << c.ticks << " ticks from " << c.start;
}

class Delay : public LinkTest, public testing::WithParamInterface<DelayCase> {};

TEST_P(Delay, ReturnsTheTicksThatPassedOnTheVirtualClock) {
    virtual_clock_set(GetParam().start);
    EXPECT_EQ(GetParam().ticks, delay_ms(GetParam().ticks));
    EXPECT_EQ(GetParam().start + GetParam().ticks, virtual_clock_now());
}

// Zero ticks need no wait at all; the last case crosses the clock's wrap.
INSTANTIATE_TEST_SUITE_P(delay_ms, Delay,
                         testing::Values(DelayCase{1234, 0}, DelayCase{0, 1}, DelayCase{0, 10},
                                         DelayCase{500, 100}, DelayCase{0xFFFFFFF0u, 100}));

// The small operations the terminal offers but does not call itself.

TEST_F(AdapterSetup, StatusLineShowsTheQueuesAndTheEvents) {
    scripted::arrive(0, modem_status_started);
    scripted::arrive(50, at_response_my);
    EXPECT_EQ(visible("Status: RX: 6 TX: 0 Event: 0 "),
              visible(captured([] { GetDevice_Status(); })));
    EXPECT_EQ(FT_OK, ftStatus);
    EXPECT_EQ(std::vector<Call>{Call::GetStatus}, scripted::calls());
}

TEST_F(AdapterSetup, FailedStatusQueryPrintsStatusErrorAndKeepsItsStatus) {
    scripted::arrive(0, modem_status_started);
    scripted::fail(Call::GetStatus, FT_IO_ERROR);
    EXPECT_EQ(visible(" Status: Error "), visible(captured([] { GetDevice_Status(); })));
    EXPECT_EQ(FT_IO_ERROR, ftStatus);
}

TEST_F(AdapterSetup, ReceivedByteCountIsWhatWaitsNow) {
    EXPECT_EQ(0u, GetRx_Bytes());
    scripted::arrive(0, modem_status_started);
    scripted::arrive(50, at_response_my);
    EXPECT_EQ(6u, GetRx_Bytes());
    virtual_clock_set(50);
    EXPECT_EQ(15u, GetRx_Bytes());
    EXPECT_EQ(FT_OK, ftStatus);
    // Asking takes nothing from the queue.
    EXPECT_EQ(15u, scripted::unread());
}

TEST_F(AdapterSetup, ReceivedByteCountIsZeroWhenTheStatusQueryFails) {
    scripted::arrive(0, modem_status_started);
    scripted::fail(Call::GetStatus, FT_IO_ERROR, 2);
    EXPECT_EQ(6u, GetRx_Bytes());
    EXPECT_EQ(0u, GetRx_Bytes());
    EXPECT_EQ(FT_IO_ERROR, ftStatus);
    EXPECT_EQ(6u, GetRx_Bytes());
}

struct ReturnCase : Named<ReturnCase> {
    const char* text;
};

class AddReturn : public testing::TestWithParam<ReturnCase> {};

TEST_P(AddReturn, AppendsACarriageReturnAndReturnsTheLengthBefore) {
    const std::string text = GetParam().text;
    // Room for the text, the carriage return and the zero; a mark behind.
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    EXPECT_EQ(text.size(), add_return(buffer));
    EXPECT_EQ(text + "\r", std::string(buffer));
    EXPECT_EQ('#', buffer[text.size() + 2]);
}

INSTANTIATE_TEST_SUITE_P(
    add_return, AddReturn,
    testing::Values(ReturnCase{"Empty", ""}, ReturnCase{"OneCharacter", "x"},
                    ReturnCase{"Command", "ATNI"}, ReturnCase{"AlreadyEndsInAReturn", "ATID\r"},
                    ReturnCase{"LongestWord", "abcdefghijklmnopqrstuvwxyz01234"}),
    ReturnCase::by_name);

// Unanswered words poll 600 times each: a long run keeps its counts but only
// the start of its call log.
TEST_F(AdapterSetup, TheCallLogStopsAtItsSizeWhileTheCountsGoOn) {
    for (int word = 0; word < 10; ++word) {
        captured([] { rs232_read(1); });
    }
    EXPECT_EQ(6000u, scripted::count(Call::GetStatus));
    EXPECT_EQ(0u, scripted::count(Call::Read));
    ASSERT_EQ(scripted::call_log_size, scripted::calls().size());
    EXPECT_EQ(std::vector<Call>(scripted::call_log_size, Call::GetStatus), scripted::calls());
}

} // namespace
