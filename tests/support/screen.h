// Pieces of what the terminal prints on the scripted adapter, shared by the
// transcripts of many tests.
#pragma once

#include <string>

inline const std::string banner_com_port = "COM Port   : 3\n";
inline const std::string banner_device_info = "\nUSB-Device : FT232R"
                                              "\nDescription: Scripted Adapter\n";
inline const std::string banner_line_set = "\n9600 Baud, 1 Stop-Bit, no Parity\n";
// What a normal start-up prints before the target listing.
inline const std::string adapter_banner = banner_com_port + banner_device_info + banner_line_set;

// The listing with the built-in targets #0 and #1 and these lines for #2 to #4.
std::string listing(const std::string& target2 = "0 0 0 0 0 0 0 0 Network Adr: 0 0 ",
                    const std::string& target3 = "0 0 0 0 0 0 0 0 Network Adr: 0 0 ",
                    const std::string& target4 = "0 0 0 0 0 0 0 0 Network Adr: 0 0 ");

inline const std::string prompt0 = "\n[ 0 0 0 0 0 0 0 0 ] Target #0 -> ";
inline const std::string prompt1 = "\n[ 0 0 0 0 0 0 FF FF ] Target #1 -> ";

// The handle is an address: only its presence belongs to a transcript.
std::string without_handle(const std::string& out);
