// What the file calls share: the kind a refused file is named by, and the
// reason composed from a step and the system's words.
#pragma once

#include <cstdio>

#include <sys/types.h>

// "a directory", "a device", "a FIFO", "a socket", "a symbolic link".
const char* kind_refused(mode_t mode);
// "what: the system's words for error", kept until the next call.
const char* failed_step(const char* what, int error);
// Opens path for reading, with these extra open flags, when it is a
// regular file; nullptr with *why otherwise (platform_open_regular).
std::FILE* open_regular_file(const char* path, int flags, const char** why);
