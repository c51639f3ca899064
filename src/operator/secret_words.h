// The network's keys as the operator types them: ++KY, ##KY, ++NK and ##NK
// with a value. Where words and lines are kept (the session log, the line
// editor's history) the value is left out.
#pragma once

#include <cstddef>
#include <string>

inline constexpr char secret_mask[] = "********";

// Where the value of a word that sets a key begins; 0 for any other word.
std::size_t secret_value_at(const char* word, std::size_t length);
// Whether any word of the line sets a key.
bool line_sets_secret(const std::string& line);

// Masks the key's value in a line the console showed after a word that set
// it (command: "KY" or "NK"): the rest of its echo "AT-Command: ATKY...",
// and in the frame's dump what follows the command's two bytes up to the
// checksum verdict (the checksum would tell of the value too). True once
// the dump, the last echo, is masked.
bool mask_secret_echo(std::string& line, const char* command);
