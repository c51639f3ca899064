#include "json_stream.h"

#include <fcntl.h>
#include <io.h>

std::FILE* json_stream_take() {
    std::fflush(stdout);
    const int kept = _dup(_fileno(stdout));
    if (kept < 0) {
        return nullptr;
    }
    const int null = _open("NUL", _O_WRONLY);
    if (null < 0 || _dup2(null, _fileno(stdout)) < 0) {
        _close(kept);
        if (null >= 0) {
            _close(null);
        }
        return nullptr;
    }
    _close(null);
    _setmode(kept, _O_BINARY);
    std::FILE* out = _fdopen(kept, "wb");
    if (out == nullptr) {
        _close(kept);
    }
    return out;
}
