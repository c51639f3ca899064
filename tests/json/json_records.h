// The console's JSON read back by Python's parser (json_check.py) and held
// against a schema file; each record comes back as one line of sorted keys,
// from which a value is picked by its key. Needs XBEE_PYTHON, XBEE_JSON_CHECK
// and XBEE_SCHEMAS defined.
#pragma once

#include "program.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

struct JsonRecords {
    int exit_code = -1;
    std::string problem; // what the checker said on standard error
    std::vector<std::string> records;
};

// mode "lines" for one record per line, "document" for one document.
inline JsonRecords read_json(const std::string& text, const std::string& schema,
                             const std::string& mode = "lines") {
    TempDir dir;
    const ProgramRun run =
        run_program({XBEE_PYTHON, XBEE_JSON_CHECK, mode, std::string(XBEE_SCHEMAS) + "/" + schema},
                    dir.path, text);
    JsonRecords r;
    r.exit_code = run.exit_code;
    r.problem = run.err;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        r.records.push_back(line);
    }
    return r;
}

// The JSON text of the first value under "key" in a sorted record: a
// string with its quotes, a number, true, an array of plain values; "" when
// the key is absent.
inline std::string json_value(const std::string& record, const std::string& key) {
    const std::regex value("\"" + key + "\": (\"(?:[^\"\\\\]|\\\\.)*\"|\\[[^\\]]*\\]|[^,}\\]]+)");
    std::smatch m;
    return std::regex_search(record, m, value) ? m[1].str() : "";
}
