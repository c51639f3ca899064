// The address file the fuzzer's input holds, as the platform hands it out.
#pragma once

#include <cstdio>

// A stream of the file's bytes, or nullptr with the reason.
std::FILE* program_address_file(const char** why);
