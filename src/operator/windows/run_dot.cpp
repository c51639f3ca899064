#include "run_dot.h"

#include <cerrno>
#include <process.h>
#include <string>

namespace {
// The C runtime joins the arguments into one command line: quote each.
std::string quoted(const char* text) {
    return std::string("\"") + text + "\"";
}
} // namespace

DotRun run_dot(const char* format, const char* in, const char* out) {
    const std::string type = std::string("-T") + format;
    const std::string to = quoted(out);
    const std::string from = quoted(in);
    const intptr_t code =
        _spawnlp(_P_WAIT, "dot", "dot", type.c_str(), "-o", to.c_str(), from.c_str(), nullptr);
    if (code == -1) {
        return errno == ENOENT ? DotRun::missing : DotRun::failed;
    }
    return code == 0 ? DotRun::rendered : DotRun::failed;
}
