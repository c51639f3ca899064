#include "cli.h"

#include "safe_text.h"

#include <algorithm>

#include <getopt.h>

namespace cli {

namespace {

#ifndef XBEE_VERSION
#define XBEE_VERSION "unknown"
#endif
#ifndef XBEE_GIT_DESCRIBE
#define XBEE_GIT_DESCRIBE ""
#endif

constexpr const char* version = XBEE_VERSION;
constexpr const char* git_description = XBEE_GIT_DESCRIBE;

// getopt_long's code for an option: its letter, or past every character for
// an option that has only a long name.
constexpr int long_only_codes = 256;
int code_of(const Option* table, std::size_t i) {
    return table[i].short_name != 0 ? table[i].short_name : long_only_codes + static_cast<int>(i);
}

std::string option_text(const Option& option) {
    std::string text = "  ";
    if (option.short_name != 0) {
        text += '-';
        text += option.short_name;
        text += ", ";
    } else {
        text += "    ";
    }
    text += "--";
    text += option.long_name;
    if (option.argument != nullptr) {
        text += ' ';
        text += option.argument;
    }
    return text;
}

} // namespace

std::string program_name(const char* argv0) {
    const std::string path = argv0 != nullptr && *argv0 != 0 ? argv0 : "xbee-console";
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool whole_number(const char* text, std::uint64_t most, std::uint64_t& value) {
    value = 0;
    if (*text < '0' || *text > '9') {
        return false;
    }
    for (; *text >= '0' && *text <= '9'; ++text) {
        const auto digit = static_cast<unsigned>(*text - '0');
        // Asked before the multiplication, which could otherwise wrap.
        if (digit > most || value > (most - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return *text == '\0';
}

int usage_error(const std::string& name, const std::string& what) {
    // What is wrong may quote what was typed: shown safe.
    std::fprintf(stderr, "%s: ", name.c_str());
    print_unambiguous(stderr, what.data(), what.size());
    std::fprintf(stderr, "; try '%s --help'\n", name.c_str());
    std::fflush(stderr);
    return exit_usage;
}

bool parse(int argc, char* argv[], const Option* table, std::size_t count,
           std::vector<Given>& given, std::vector<const char*>* operands) {
    const std::string name = program_name(argc > 0 ? argv[0] : nullptr);
    // A leading ':' makes a missing value ':' apart from an unknown option.
    std::string short_options = ":";
    std::vector<option> long_options;
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].short_name != 0) {
            short_options += table[i].short_name;
            if (table[i].argument != nullptr) {
                short_options += ':';
            }
        }
        long_options.push_back({table[i].long_name,
                                table[i].argument != nullptr ? required_argument : no_argument,
                                nullptr, code_of(table, i)});
    }
    long_options.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;
    optind = 1;
    for (;;) {
        const int found =
            getopt_long(argc, argv, short_options.c_str(), long_options.data(), nullptr);
        if (found == -1) {
            break;
        }
        if (found == '?' || found == ':') {
            // A long option is the argument just passed; a short one is optopt.
            const std::string text = optind > 0 && optind <= argc ? argv[optind - 1] : "";
            const bool long_form = text.rfind("--", 0) == 0;
            const std::string shown = long_form ? text.substr(0, text.find('='))
                                                : std::string("-") + static_cast<char>(optopt);
            // getopt_long reports "--help=x" as unknown: say what is wrong with it.
            const bool flag_with_value =
                found == '?' && long_form && text.find('=') != std::string::npos &&
                std::any_of(table, table + count, [&shown](const Option& o) {
                    return o.argument == nullptr && shown == std::string("--") + o.long_name;
                });
            const char* what = flag_with_value ? "' takes no value"
                               : found == '?'  ? "'"
                                               : "' needs a value";
            usage_error(name, (found == '?' && !flag_with_value ? "unknown option '" : "option '") +
                                  shown + what);
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (code_of(table, i) == found) {
                given.push_back({i, table[i].argument != nullptr ? optarg : nullptr});
            }
        }
    }
    if (optind < argc && operands == nullptr) {
        usage_error(name, std::string("unexpected argument '") + argv[optind] + "'");
        return false;
    }
    for (int i = optind; i < argc; ++i) {
        operands->push_back(argv[i]);
    }
    return true;
}

void print_help(std::FILE* out, const std::string& name, const char* summary, const Option* table,
                std::size_t count, const char* epilogue, const char* operands) {
    std::fprintf(out, "Usage: %s [OPTION]...%s%s\n%s\n\n", name.c_str(),
                 operands != nullptr ? " " : "", operands != nullptr ? operands : "", summary);
    std::size_t width = 0;
    for (std::size_t i = 0; i < count; ++i) {
        width = std::max(width, option_text(table[i]).size());
    }
    // A terminal of 80 columns breaks a line of 80 itself: the descriptions
    // are folded at blanks to stay within 79, under their own column.
    constexpr std::size_t columns = 79;
    const std::size_t column = width + 2;
    const std::size_t room = columns > column + 20 ? columns - column : 20;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string text = option_text(table[i]);
        std::string help = table[i].help;
        std::fprintf(out, "%s%*s  ", text.c_str(), static_cast<int>(width - text.size()), "");
        while (help.size() > room) {
            std::size_t cut = help.rfind(' ', room);
            if (cut == std::string::npos || cut == 0) {
                cut = help.find(' ', room);
                if (cut == std::string::npos) {
                    break;
                }
            }
            std::fprintf(out, "%s\n%*s", help.substr(0, cut).c_str(), static_cast<int>(column), "");
            help.erase(0, cut + 1);
        }
        std::fprintf(out, "%s\n", help.c_str());
    }
    if (epilogue != nullptr && *epilogue != 0) {
        std::fprintf(out, "\n%s", epilogue);
    }
}

void print_version(std::FILE* out, const std::string& name) {
    if (*git_description != 0) {
        std::fprintf(out, "%s %s (git %s)\n", name.c_str(), version, git_description);
    } else {
        std::fprintf(out, "%s %s\n", name.c_str(), version);
    }
}

} // namespace cli
