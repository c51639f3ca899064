#include "link_fixture.h"

#include <functional>
#include <vector>

namespace {

using scripted::Call;

// Packed copies as the console hands them over: prefix, command, parameter.
const Bytes local_ap = {'+', '+', 'A', 'P'};
const Bytes remote_d0_05 = {'#', '#', 'D', '0', 0x05};

struct Request {
    const char* what;
    std::function<void()> build;
    Bytes frame;
    std::string transcript;
    // Only the AT builders wait for their answer themselves.
    bool waits_for_answer;
};

const std::vector<Request>& first_three_requests() {
    static const std::vector<Request> requests = {
        {"AT command AP", [] { API_at_cmd(local_ap.data(), 4); }, at_command_ap,
         "7E 0 4 8 1 41 50 65 . crc ok\n"
         "tx bytes: 8 Frame_ID: 1 \n"
         " -> Keine Antwort\n",
         true},
        {"hi to target #1", [] { API_Tx_Request(1, "hi"); }, transmit_request_hi_broadcast,
         "7E 0 10 10 2 0 0 0 0 0 0 FF FF FF FE 0 0 68 69 21 . crc ok\n"
         "tx bytes: 14 Frame_ID: 2 \n",
         false},
        {"remote D0 05 to target #0", [] { API_remote_at_cmd_request(0, remote_d0_05.data(), 5); },
         remote_command_d0_coordinator,
         "7E 0 10 17 3 0 0 0 0 0 0 0 0 0 0 2 44 30 5 6A . crc ok\n"
         "tx bytes: 14 Frame_ID: 3 \n"
         " -> Keine Antwort\n",
         true},
    };
    return requests;
}

class RequestBuilders : public LinkTest {};

TEST_F(RequestBuilders, FirstThreeRequestsOfARunAreBuiltPrintedAndWrittenByteForByte) {
    for (const Request& request : first_three_requests()) {
        SCOPED_TRACE(request.what);
        ftHandle = scripted::reset_opened();
        const std::uint32_t started = virtual_clock_now();

        EXPECT_EQ(visible(request.transcript), visible(captured(request.build)));

        ASSERT_EQ(1u, scripted::writes().size());
        EXPECT_TRUE(same_bytes(request.frame, scripted::writes()[0]));
        EXPECT_TRUE(same_bytes(request.frame,
                               Bytes(api_cmd, api_cmd + static_cast<long>(request.frame.size()))));
        // The answer is awaited with the request's 600 polls, 10 ticks apart.
        std::vector<Call> expected_calls = {Call::Write};
        if (request.waits_for_answer) {
            expected_calls.insert(expected_calls.end(), 600, Call::GetStatus);
        }
        EXPECT_EQ(expected_calls, scripted::calls());
        EXPECT_EQ(request.waits_for_answer ? 6000u : 0u, virtual_clock_now() - started);
    }
}

TEST_F(RequestBuilders, FrameIdsRunOneToFFAndWrapToOneAcrossAllThreeKinds) {
    const std::function<void()> builders[] = {
        [] { API_at_cmd(local_ap.data(), 4); },
        [] { API_Tx_Request(1, "hi"); },
        [] { API_remote_at_cmd_request(0, remote_d0_05.data(), 5); },
    };
    std::string transcript;
    for (unsigned request = 1; request <= 257; ++request) {
        transcript = captured(builders[request % 3]);
        const unsigned expected = request <= 255 ? request : request - 255;
        ASSERT_EQ(expected, scripted::writes().back()[4]) << "request " << request;
        ASSERT_EQ(expected, last_frame_id) << "request " << request;
        ASSERT_EQ(expected, frame_id) << "request " << request;
        if (request == 255) {
            EXPECT_NE(std::string::npos, transcript.find("Frame_ID: FF \n")) << visible(transcript);
        }
    }
    EXPECT_NE(std::string::npos, transcript.find("Frame_ID: 2 \n")) << visible(transcript);
}

TEST_F(RequestBuilders, AFailedWriteIsReportedWithTheSystemCodeAndTheAnswerIsStillAwaited) {
    scripted::fail(Call::Write, FT_IO_ERROR);
    virtual_last_error_set(0x1F);

    EXPECT_EQ(visible("7E 0 4 8 1 41 50 65 . crc ok\n"
                      "Write Failed: 1F "
                      " -> Keine Antwort\n"),
              visible(captured([] { API_at_cmd(local_ap.data(), 4); })));
    EXPECT_EQ(1u, scripted::writes().size());
    EXPECT_EQ(600u, scripted::count(Call::GetStatus));
    // The frame ID is used up all the same.
    EXPECT_EQ(1, last_frame_id);
}

} // namespace
