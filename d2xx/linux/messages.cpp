// The line on standard error that says what went wrong and what to do about
// it. Standard output belongs to the terminal's own texts.
#include "linux_adapter.h"
#include "safe_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <grp.h>
#include <sys/stat.h>

namespace d2xx_linux {

namespace {

// {node} is the device node, {detail} what the cause adds.
struct Text {
    Cause cause;
    const char* text;
};
constexpr Text texts[] = {
    {Cause::no_adapter, "no FTDI adapter found: no USB serial port of the ftdi_sio driver in "
                        "{detail}; plug the adapter in (dmesg shows whether the kernel saw it)"},
    {Cause::node_missing, "{node} does not exist although the kernel lists the adapter; "
                          "check that udev is running"},
    {Cause::permission_denied, "permission denied on {node}: add your user to the group "
                               "'{detail}' that owns it (sudo usermod -aG {detail} $USER), "
                               "then log in again"},
    {Cause::owner_only, "permission denied on {node}: only its owner may open it (mode {detail}); "
                        "open it as that user"},
    {Cause::busy, "{node} is in use by another program (a second xbee-console, a serial "
                  "terminal, ModemManager); close it and try again"},
    {Cause::not_a_terminal, "{node} is not a serial port ({detail})"},
    {Cause::not_the_adapter, "{node} is not the adapter's device node ({detail}); check "
                             "what the link points to"},
    {Cause::own_terminal, "{node} is this console's own terminal, not an adapter"},
    {Cause::session_terminal, "{node} is in use by another program as its terminal (process "
                              "{detail}), not an adapter"},
    {Cause::open_failed, "cannot open {node}: {detail}"},
    {Cause::settings_refused, "{node} did not take the line settings {detail}"},
    // What then becomes of the session the console says.
    {Cause::unplugged, "the adapter on {node} is gone (unplugged?)"},
    {Cause::latency_refused, "{node} did not take the latency timer: {detail}"},
    {Cause::latency_root_only, "the latency timer of {node} is set by writing {detail}, which "
                               "only root may do, and its driver has no low-latency flag"},
    {Cause::latency_flag_instead, "{detail} may be written only by root; the driver's "
                                  "low-latency flag sets 1 ms on {node} instead"},
};

void replace_all(std::string& text, const std::string& field, const std::string& value) {
    for (std::size_t at = text.find(field); at != std::string::npos;
         at = text.find(field, at + value.size())) {
        text.replace(at, field.size(), value);
    }
}

// True when the node's group may not read and write it (a pseudo-terminal
// is 0600): joining that group would not help.
bool group_shut_out(const std::string& node, std::string& mode) {
    struct stat status {};
    if (stat(node.c_str(), &status) != 0 || (status.st_mode & 060) == 060) {
        return false;
    }
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    mode = octal;
    return true;
}

// The group that may open the node, dialout on Debian.
std::string owning_group(const std::string& node) {
    struct stat status {};
    if (stat(node.c_str(), &status) != 0) {
        return "dialout";
    }
    if (const group* owner = getgrgid(status.st_gid); owner != nullptr) {
        return owner->gr_name;
    }
    return std::to_string(status.st_gid);
}

// The last line said, until an open succeeds: a wait that tries the same
// node again and again says why once, and again only when the why changes.
std::string last_said;

} // namespace

void forget_what_was_said() {
    last_said.clear();
}

void tell(Cause cause, const std::string& node, const std::string& detail) {
    const int error = errno;
    std::string mode;
    if (cause == Cause::permission_denied && group_shut_out(node, mode)) {
        cause = Cause::owner_only;
    }
    const auto found = std::find_if(std::begin(texts), std::end(texts),
                                    [cause](const Text& t) { return t.cause == cause; });
    std::string line = "xbee-console: ";
    line += found->text;
    replace_all(line, "{node}", node);
    replace_all(line, "{detail}",
                cause == Cause::permission_denied ? owning_group(node)
                : cause == Cause::owner_only      ? mode
                                                  : detail);
    // What the console has shown so far goes first: a screen clear still in
    // the buffer would otherwise wipe this line at a terminal. A path given
    // may hold any byte: the line is shown safe.
    if (line == last_said) {
        errno = error;
        return;
    }
    last_said = line;
    std::fflush(stdout);
    print_unambiguous(stderr, line.data(), line.size());
    std::fputc('\n', stderr);
    std::fflush(stderr);
    errno = error;
}

void tell_once(Adapter& adapter, Cause cause, const std::string& detail) {
    bool& told = cause == Cause::unplugged ? adapter.told_unplugged : adapter.told_settings;
    if (!told) {
        told = true;
        tell(cause, adapter.node, detail);
    }
}

} // namespace d2xx_linux
