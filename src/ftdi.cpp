#include "ftdi.h"

#include "platform.h"
#include "safe_text.h"
#include "xbee_api.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

FT_HANDLE ftHandle;
FT_STATUS ftStatus;
std::uint8_t rs232_in[rs232_in_size];
FrameHook after_decoder;
FrameHook unknown_frame;

namespace {

constexpr std::uint32_t line_baud_rate = 9600;
constexpr std::uint32_t read_timeout_ms = 100;
constexpr std::uint32_t write_timeout_ms = 100;

constexpr unsigned polls_awaiting_answer = 600;
constexpr unsigned polls_looking = 100;
constexpr std::uint32_t empty_poll_wait = 10;
constexpr std::uint32_t read_wait = 100;
// Above this count the collection stops, leaving room for one more read.
constexpr std::uint32_t buffer_full_mark = 482;

// Indexed by the D2XX type code.
constexpr std::array<const char*, 8> device_names = {
    "FTU232BM",    // FT_DEVICE_BM
    "FT232AM",     // FT_DEVICE_AM
    "FT8100AX",    // FT_DEVICE_100AX
    "unbekannt",   // FT_DEVICE_UNKNOWN
    "FT2232C/L/D", // FT_DEVICE_2232C
    "FT232R",      // FT_DEVICE_232R
    "FT2232H",     // FT_DEVICE_2232H
    "FT4232H",     // FT_DEVICE_4232H
};
constexpr const char* device_name_unknown = "unbekannt";

using Decoder = void (*)(const std::uint8_t*);
struct FrameDecoder {
    std::uint8_t api_id;
    Decoder decode;
};
constexpr std::array<FrameDecoder, 7> decoders = {{
    {0x88, frame88},
    {0x8A, frame8A},
    {0x8B, frame8B},
    {0x90, frame90},
    {0x92, frame92},
    {0x95, frame95},
    {0x97, frame97},
}};

// The receive-queue count, or 0 with ftStatus set when the query fails.
std::uint32_t query_rx_queue() {
    std::uint32_t rx = 0, tx = 0, event = 0;
    ftStatus = FT_GetStatus(ftHandle, &rx, &tx, &event);
    return ftStatus == FT_OK ? rx : 0;
}

// Reads what waits, as far as rs232_in has room from `at` on; returns the
// count placed there, never more than was asked.
std::uint32_t read_into_buffer(std::uint32_t at, std::uint32_t waiting) {
    const std::uint32_t wanted = std::min<std::uint32_t>(waiting, rs232_in_size - at);
    std::uint32_t got = 0;
    ftStatus = FT_Read(ftHandle, rs232_in + at, wanted, &got);
    return std::min(got, wanted);
}

// A frame starting at `at` lies wholly inside rs232_in.
bool frame_fits(std::uint32_t at) {
    return at + 2 < rs232_in_size && at + rs232_in[at + 2] + frame_overhead <= rs232_in_size;
}

void report(std::uint32_t received, std::uint32_t expected) {
    if (rs232_in[0] != start_delimiter) {
        std::fputs("\nNo Start Delimiter 0x7E", stdout);
    }
    std::printf("\nreceived: %X ", received);
    if (expected != 0 && received == expected) {
        std::puts(" -> Frame complete !");
    } else if (received > 2 && received > expected) {
        std::puts(" -> more than 1 Frame");
    } else if (received == 0) {
        std::putchar('\n');
    } else {
        std::puts(" -> Frame incomplete");
    }

    if (ftStatus != FT_OK) {
        std::puts("Error reading");
    } else if (received == 0) {
        std::puts("no answer");
    } else {
        print_hex(rs232_in, expected);
        print_verdict(test_checksum(rs232_in));
        if (received > expected) {
            print_hex(rs232_in + expected, received - expected);
            if (frame_fits(expected)) {
                print_verdict(test_checksum(rs232_in + expected));
            } else {
                std::puts(". crc not checked");
            }
        }
    }
}

void dispatch(std::uint32_t received) {
    std::uint32_t cursor = 0;
    while (cursor < received) {
        const bool starts_frame = rs232_in[cursor] == start_delimiter &&
                                  cursor + 1 < rs232_in_size && rs232_in[cursor + 1] == 0;
        if (!starts_frame) {
            ++cursor;
            continue;
        }
        if (!frame_fits(cursor)) {
            return;
        }
        const std::uint8_t* frame = rs232_in + cursor;
        const std::uint8_t api_id = frame[3];
        cursor += frame[2] + frame_overhead;
        const auto decoder =
            std::find_if(decoders.begin(), decoders.end(),
                         [api_id](const FrameDecoder& d) { return d.api_id == api_id; });
        if (decoder != decoders.end()) {
            decoder->decode(frame);
            if (after_decoder != nullptr) {
                after_decoder(frame);
            }
        } else if (unknown_frame == nullptr || !unknown_frame(frame)) {
            std::printf("\nFrame Type %X not yet programmed\n\n", api_id);
        }
    }
}

} // namespace

void GetDevice_Info() {
    FT_DEVICE type = 0;
    std::uint32_t id = 0;
    char serial[FT_SERIAL_NUMBER_SIZE] = {};
    char description[FT_DESCRIPTION_SIZE] = {};
    ftStatus = FT_GetDeviceInfo(ftHandle, &type, &id, serial, description, nullptr);
    if (ftStatus != FT_OK) {
        std::puts("\nDevice-Info failed");
        return;
    }
    description[sizeof description - 1] = '\0';
    std::printf("\nUSB-Device : %s",
                type < device_names.size() ? device_names[type] : device_name_unknown);
    std::fputs("\nDescription: ", stdout);
    print_safe(stdout, description);
    std::putchar('\n');
}

bool SetDevice_Baudrate() {
    bool result = true;
    ftStatus = FT_SetBaudRate(ftHandle, line_baud_rate);
    if (ftStatus != FT_OK) {
        std::fputs("SetBaudrate failed", stdout);
        result = false;
    }
    ftStatus = FT_SetDataCharacteristics(ftHandle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
    if (ftStatus != FT_OK) {
        std::puts("\nCharacteristics failed");
        result = false;
    }
    ftStatus = FT_SetTimeouts(ftHandle, read_timeout_ms, write_timeout_ms);
    if (ftStatus != FT_OK) {
        std::puts("\nTimeout failed");
    }
    if (result) {
        std::puts("\n9600 Baud, 1 Stop-Bit, no Parity");
    }
    return result;
}

void GetDevice_Status() {
    std::uint32_t rx = 0, tx = 0, event = 0;
    ftStatus = FT_GetStatus(ftHandle, &rx, &tx, &event);
    if (ftStatus != FT_OK) {
        std::fputs(" Status: Error ", stdout);
    } else {
        std::printf("Status: RX: %u TX: %u Event: %u ", rx, tx, event);
    }
}

std::uint32_t GetRx_Bytes() {
    return query_rx_queue();
}

std::uint32_t delay_ms(std::uint32_t ticks) {
    const std::uint32_t start = platform_clock_ms();
    for (;;) {
        const std::uint32_t passed = platform_clock_ms() - start;
        if (passed >= ticks) {
            return passed;
        }
        platform_sleep_ms(ticks - passed);
    }
}

std::size_t add_return(char* text) {
    const std::size_t n = std::strlen(text);
    text[n] = '\r';
    text[n + 1] = '\0';
    return n;
}

void rs232_api_write(std::uint8_t* frame) {
    const std::uint32_t size = frame[2] + frame_overhead;
    std::uint32_t written = 0;
    ftStatus = FT_Write(ftHandle, frame, size, &written);
    if (ftStatus != FT_OK) {
        std::printf("Write Failed: %X ", platform_last_error());
        return;
    }
    std::printf("tx bytes: %X ", written);
    std::printf("Frame_ID: %X \n", last_frame_id);
}

std::uint32_t flush_rx_buffer() {
    std::uint32_t drained = 0;
    for (;;) {
        const std::uint32_t waiting = query_rx_queue();
        // A full buffer leaves the rest queued for the next drain or read.
        if (ftStatus != FT_OK || waiting == 0 || drained == rs232_in_size) {
            break;
        }
        drained += read_into_buffer(drained, waiting);
        if (ftStatus != FT_OK) {
            break;
        }
        delay_ms(read_wait);
    }
    if (drained == 0) {
        return 0;
    }
    std::printf("%u Bytes in Buffer : ", drained);
    print_hex(rs232_in, drained);
    std::putchar('\n');
    return drained;
}

void rs232_read(int mode) {
    unsigned polls = mode == 1 ? polls_awaiting_answer : polls_looking;
    std::uint32_t received = 0;
    std::uint32_t expected = 0;

    while (query_rx_queue() == 0) {
        delay_ms(empty_poll_wait);
        if (--polls == 0) {
            std::fputs(mode == 1 ? " -> Keine Antwort\n" : "no data", stdout);
            return;
        }
    }

    for (;;) {
        const std::uint32_t waiting = query_rx_queue();
        if (ftStatus != FT_OK || waiting == 0) {
            break;
        }
        received += read_into_buffer(received, waiting);
        const bool read_failed = ftStatus != FT_OK;
        if (received > buffer_full_mark) {
            std::fputs("\rx-buffer full", stdout);
            break;
        }
        if (expected == 0 && received > 2) {
            expected = rs232_in[2] + frame_overhead;
        }
        if (expected != 0 && received >= expected) {
            break;
        }
        if (read_failed) {
            break;
        }
        delay_ms(read_wait);
    }

    report(received, expected);
    dispatch(received);
}
