/*
 * Finds dot.exe by the system's search, runs it through the command shell and gathers its standard
 * output in picture until it ends.
 */
#include "run_dot.h"

#include <cstdio>
#include <windows.h>

DotRun run_dot(const char* format, const char* in, std::string& picture) {
    char found[MAX_PATH];
    if (SearchPathA(nullptr, "dot", ".exe", sizeof found, found, nullptr) == 0) {
        return DotRun::missing;
    }
    // _popen hands the line to cmd.exe: the paths in quotes.
    const std::string command =
        std::string("\"\"") + found + "\" -T" + format + " \"" + in + "\"\"";
    // Binary mode keeps a PNG's bytes as they are; text mode would translate line ends.
    std::FILE* out = _popen(command.c_str(), "rb");
    if (out == nullptr) {
        return DotRun::failed;
    }
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) {
        picture.append(chunk, n);
    }
    return _pclose(out) == 0 ? DotRun::rendered : DotRun::failed;
}
