// The console front end: start-up, target table file, command interpreter and
// AT parameter packing.
#pragma once

#include "console_words.h"
#include "xbee_api.h"

#include <cstdint>

extern std::int32_t rm_device;
extern char msg[msg_size];
// The address file's path: xbee_adr.cfg in the current folder unless an
// option names another.
extern const char* address_file;

// The console module's globals back to program start, for the fuzzers that
// run the whole program many times in one process (core_reset does the rest).
void console_reset();

int read_xbee_adresses();
int get_data();
unsigned hexstring_to_hex(std::uint8_t* text);
std::uint8_t hex_to_dez(std::uint8_t digit);
// Reads one character; returns at once at the end of input.
void key_wait();
