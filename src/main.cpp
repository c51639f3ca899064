#include "main.h"

#include "d2xx.h"
#include "ftdi.h"
#include "operator/entry.h"
#include "platform.h"
#include "stop.h"
#include "xbee_api.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

std::int32_t rm_device;
char msg[msg_size];
constexpr const char* default_address_file = "xbee_adr.cfg";
const char* address_file = default_address_file;

namespace {

constexpr int first_file_target = 2;
constexpr std::size_t record_bytes = address64_size + address16_size;
// Bytes up to this code are skipped anywhere in the address file.
constexpr int last_skipped_code = 29;
// A hexadecimal digit's value is its code less '0' (48) for 0 to 9, and less
// 'A' - 10 (55) for A to F.
constexpr int decimal_digit_offset = '0';
constexpr int letter_digit_offset = 'A' - 10;
// Bytes of the address file read at most; three records need 60 digits, so
// what lies beyond is ignored as bytes after the third record are.
constexpr long address_file_bound = 64 * 1024;

// The first error reading standard input, as errno gave it; 0 for none.
int input_error = 0;

// getchar, but a stop signal ends the run first, and a read error (not the
// end of input) is kept for main to report.
int read_char() {
    stop_if_signalled();
    const int c = console_read_char();
    if (c == EOF) {
        const int error = errno;
        stop_if_signalled();
        if (std::ferror(stdin) && input_error == 0) {
            input_error = error != 0 ? error : EIO;
        }
    }
    return c;
}

// 0 to 15 for a hexadecimal digit of either case, -1 for anything else.
int hex_digit_value(int c) {
    if (c >= '0' && c <= '9') {
        return c - decimal_digit_offset;
    }
    if (c >= 'A' && c <= 'F') {
        return c - letter_digit_offset;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool is_upper_hex_digit(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}
// The text the operator gave, between what the console prints around it.
void echo(const char* before, const char* text, const char* after) {
    std::fputs(before, stdout);
    if (show_operator_text != nullptr) {
        show_operator_text(text);
    } else {
        std::fputs(text, stdout);
    }
    std::fputs(after, stdout);
}

bool is_white_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void list_targets() {
    for (int target = 0; target < target_count; ++target) {
        std::printf("\nTarget #%d: ", target);
        std::fputs("Device Adr: ", stdout);
        print_hex(target_adr[target], address64_size);
        std::fputs("Network Adr: ", stdout);
        print_hex(target_network_adr[target], address16_size);
    }
    std::fputs("\n\n", stdout);
}

// Stores the digits of the address file into targets #2 to #4; false at an
// invalid character.
bool load_targets(std::FILE* file) {
    int target = first_file_target;
    std::size_t position = 0;
    int high_half = -1;
    long taken = 0;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (target >= target_count || ++taken > address_file_bound) {
            break;
        }
        if (c <= last_skipped_code) {
            continue;
        }
        const int value = hex_digit_value(c);
        if (value < 0) {
            return false;
        }
        if (high_half < 0) {
            high_half = value * 16;
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(high_half + value);
        high_half = -1;
        if (position < address64_size) {
            target_adr[target][position] = byte;
        } else {
            target_network_adr[target][position - address64_size] = byte;
        }
        if (++position == record_bytes) {
            position = 0;
            ++target;
        }
    }
    return true;
}

// Reads the next white-space separated word into msg (or, when an operator
// feature set one, what word_reader reads); returns its length in characters
// read, or one of the codes of console_words.h. A word that cannot be sent as
// typed (too long, or cut short by a NUL byte) is consumed whole.
int read_word() {
    std::fflush(stdout);
    if (word_reader != nullptr) {
        return word_reader(read_char, msg, msg_size);
    }
    int c = read_char();
    while (c != EOF && is_white_space(c)) {
        c = read_char();
    }
    if (c == EOF) {
        return word_end_of_input;
    }
    unsigned count = 0;
    bool nul = false;
    for (; c != EOF && !is_white_space(c); c = read_char()) {
        if (count < longest_word) {
            msg[count] = static_cast<char>(c);
        }
        nul = nul || c == '\0';
        ++count;
    }
    if (count > longest_word) {
        msg[0] = '\0';
        return word_too_long;
    }
    msg[count] = '\0';
    if (nul) {
        msg[0] = '\0';
        return word_holds_nul;
    }
    return static_cast<int>(count);
}

void prompt() {
    if (prompt_start != nullptr) {
        prompt_start();
    }
    std::fputs("\n[ ", stdout);
    print_hex(target_adr[rm_device], address64_size);
    std::printf("] Target #%d -> ", rm_device);
}

void select_target(int digit) {
    if (digit < target_count) {
        rm_device = digit;
    } else {
        std::puts("\nInvalid Device");
    }
    std::printf("\nNew Target : %d", rm_device);
    std::fputs("\nDestination: ", stdout);
    for (std::uint8_t byte : target_adr[rm_device]) {
        std::printf("%x ", byte);
    }
    std::fputs("\nNetworkadr : ", stdout);
    for (std::uint8_t byte : target_network_adr[rm_device]) {
        std::printf("%x ", byte);
    }
    std::putchar('\n');
}

} // namespace

void console_reset() {
    rm_device = 0;
    std::memset(msg, 0, sizeof msg);
    address_file = default_address_file;
    input_error = 0;
}

void key_wait() {
    std::fflush(stdout);
    hint_key_wait();
    read_char();
}

std::uint8_t hex_to_dez(std::uint8_t digit) {
    return static_cast<std::uint8_t>(digit <= '9' ? digit - decimal_digit_offset
                                                  : digit - letter_digit_offset);
}

unsigned hexstring_to_hex(std::uint8_t* text) {
    const auto length = static_cast<unsigned>(std::strlen(reinterpret_cast<const char*>(text)));
    if (length <= 4) {
        return length;
    }
    if (text[2] == 'N' && text[3] == 'I') {
        return length;
    }
    for (unsigned i = 4; i < length; ++i) {
        if (!is_upper_hex_digit(text[i])) {
            return length;
        }
    }
    unsigned r = 4;
    unsigned w = 4;
    if ((length - 4) % 2 == 1) {
        text[4] = hex_to_dez(text[4]);
        r = w = 5;
    }
    while (r < length) {
        text[w] = static_cast<std::uint8_t>(hex_to_dez(text[r]) * 16 + hex_to_dez(text[r + 1]));
        r += 2;
        ++w;
    }
    return w;
}

int read_xbee_adresses() {
    const char* why = nullptr;
    std::FILE* file = platform_open_regular(address_file, &why);
    if (file == nullptr) {
        echo("can't open '", address_file, "'\n");
        note_address_file_unopened(address_file, why);
        key_wait();
    } else {
        const bool valid = load_targets(file);
        // The invalid byte is the last one read.
        const long invalid_at = std::ftell(file) - 1;
        std::fclose(file);
        if (!valid) {
            echo("\nInvalid character in '", address_file, "'\n");
            note_address_file_invalid(address_file, invalid_at);
            key_wait();
            key_wait();
            return 0;
        }
    }
    list_targets();
    return 1;
}

int get_data() {
    for (;;) {
        prompt();
        const int read = word_check != nullptr ? word_check(read_word(), msg) : read_word();
        if (read == word_end_of_input) {
            return 0;
        }
        if (read == word_too_long) {
            std::printf("\nWord too long: at most %u characters, nothing sent\n", longest_word);
            return 1;
        }
        if (read == word_holds_nul) {
            std::puts("\nWord holds a NUL byte, nothing sent");
            return 1;
        }
        if (read == word_refused) {
            return 1;
        }
        const std::size_t length = std::strlen(msg);
        if (length == 1) {
            if (msg[0] == '#') {
                return 0;
            }
            if (msg[0] == '+') {
                std::fputs("looking for received data ... ", stdout);
                rs232_read(0);
                continue;
            }
            if (msg[0] == '-') {
                platform_clear_console();
                continue;
            }
        }

        if (word_start != nullptr) {
            word_start();
        } else {
            platform_clear_console();
            flush_rx_buffer();
        }

        if (length == 2 && msg[0] == '#' && msg[1] >= '0' && msg[1] <= '9') {
            select_target(msg[1] - '0');
            return 1;
        }

        std::uint8_t upper[msg_size];
        for (std::size_t i = 0; i <= length; ++i) {
            const char c = msg[i];
            upper[i] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        const char* command_text = reinterpret_cast<const char*>(upper + 2);

        if (is_at_command(upper, length, '+')) {
            echo("AT-Command: AT", command_text, "\n\n");
            API_at_cmd(upper, hexstring_to_hex(upper));
            return 1;
        }
        if (is_at_command(upper, length, '#')) {
            echo("Remote AT-Command: AT", command_text, "\n\n");
            API_remote_at_cmd_request(rm_device, upper, hexstring_to_hex(upper));
            return 1;
        }

        echo("ZigBee Transmit Request: ", msg, "\n\n");
        API_Tx_Request(rm_device, msg);
        rs232_read(1);
        return 1;
    }
}

int main(int argc, char* argv[]) {
    platform_start();
    if (const int code = take_options(argc, argv); code != options_run) {
        return code;
    }
    if (discovery_requested()) {
        return discovery_run(address_file);
    }
    if (settings_requested()) {
        return settings_run(address_file, load_targets);
    }
    if (range_test_requested()) {
        return range_test_run(address_file, load_targets);
    }
    if (throughput_requested()) {
        return throughput_run(address_file, load_targets);
    }
    rm_device = 0;

    ftStatus = open_chosen_adapter(&ftHandle);
    if (ftStatus != FT_OK) {
        if (chosen_adapter_refused()) {
            return 1;
        }
        std::printf("opening failed! error: %d\n", static_cast<int>(ftStatus));
        key_wait();
        return 1;
    }
    adapter_opened();

    std::int32_t com_port = 0;
    ftStatus = FT_GetComPortNumber(ftHandle, &com_port);
    if (ftStatus != FT_OK) {
        std::printf("ftHandle: %lld\n",
                    static_cast<long long>(reinterpret_cast<std::intptr_t>(ftHandle)));
        std::printf("comport : %i\n", static_cast<int>(com_port));
        std::printf("ftStatus: %i\n", static_cast<int>(ftStatus));
        key_wait();
        close_adapter();
        return 1;
    }
    if (com_port == -1) {
        std::puts("no com port installed ");
        key_wait();
    } else {
        std::printf("COM Port   : %d\n", static_cast<int>(com_port));
    }

    GetDevice_Info();
    SetDevice_Baudrate();
    if (monitor_requested()) {
        const int code = monitor_run();
        close_adapter();
        return code;
    }

    if (read_xbee_adresses() != 1) {
        close_adapter();
        return 1;
    }
    while (get_data() != 0) {
    }
    close_adapter();
    return input_failed(input_error) || adapter_lost() ? 1 : 0;
}
