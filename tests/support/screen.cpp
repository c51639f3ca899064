#include "screen.h"

#include <regex>

std::string listing(const std::string& target2, const std::string& target3,
                    const std::string& target4) {
    return "\nTarget #0: Device Adr: 0 0 0 0 0 0 0 0 Network Adr: 0 0 "
           "\nTarget #1: Device Adr: 0 0 0 0 0 0 FF FF Network Adr: FF FE "
           "\nTarget #2: Device Adr: " +
           target2 + "\nTarget #3: Device Adr: " + target3 + "\nTarget #4: Device Adr: " + target4 +
           "\n\n";
}

std::string without_handle(const std::string& out) {
    return std::regex_replace(out, std::regex("ftHandle: -?[0-9]+\n"), "ftHandle: HANDLE\n");
}
