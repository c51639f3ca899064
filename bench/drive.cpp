// Runs a terminal program as an operator would and times it: start-up to the
// first prompt, each word from the moment it is sent to the next prompt, and
// the whole run's processor time, wall time and peak memory. The peak is the
// program's own VmHWM: read from /proc at its last prompt, before its input
// closes, so that nothing is loaded into it; with --pipe, where no prompt is
// awaited, written by xbee-bench-peak (preloaded) as it ends. -1 when it
// ended without a word.
//
//   xbee-bench-drive [-C DIR] [-o TRANSCRIPT] [--pipe] SCRIPT -- PROGRAM [ARG...]
//
// SCRIPT holds one word a line; "@for SECONDS WORD" sends WORD again and
// again for that long, "@sleep MS" lets that much time pass before the next. With --pipe the
// script's words go to the program's standard input all at once and only the whole run is timed.
// Prints
//   startup MS
//   word WORD MS             (one line per word sent)
//   run WALL_MS CPU_MS PEAK_KB EXIT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Step {
    std::string word; // empty: only a pause
    double seconds;   // repeat for this long; 0: once
    double pause_ms;
};

[[noreturn]] void usage() {
    std::fputs("usage: xbee-bench-drive [-C DIR] [-o TRANSCRIPT] [--pipe] SCRIPT -- PROGRAM "
               "[ARG...]\n",
               stderr);
    std::exit(2);
}

std::vector<Step> read_script(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "xbee-bench-drive: cannot read %s\n", path);
        std::exit(1);
    }
    std::vector<Step> steps;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string first;
        if (!(fields >> first)) {
            continue;
        }
        Step step{first, 0, 0};
        const bool good = first == "@for" ? static_cast<bool>(fields >> step.seconds >> step.word)
                          : first == "@sleep" ? static_cast<bool>(fields >> step.pause_ms)
                                              : first[0] != '@';
        if (first == "@sleep") {
            step.word.clear();
        }
        if (!good) {
            std::fprintf(stderr, "xbee-bench-drive: bad line in %s: %s\n", path, line.c_str());
            std::exit(1);
        }
        steps.push_back(step);
    }
    return steps;
}

// The terminal flushes its output only when it waits for a word, so output
// that ends in a prompt means it waits.
bool ends_in_prompt(const std::string& out) {
    const std::string tail = "-> ";
    if (out.size() < tail.size() || out.compare(out.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::size_t line = out.rfind('\n');
    return line != std::string::npos && out.find("] Target #", line) != std::string::npos;
}

// Where the measured program leaves its peak memory.
char peak_path[] = "/tmp/xbee-bench-peak-XXXXXX";

long read_peak_kb() {
    long kb = -1;
    if (std::FILE* in = std::fopen(peak_path, "r"); in != nullptr) {
        if (std::fscanf(in, "%ld", &kb) != 1) {
            kb = -1;
        }
        std::fclose(in);
    }
    unlink(peak_path);
    return kb;
}

struct Child {
    pid_t pid = -1;
    int to = -1;   // its standard input, or -1 when it reads a file
    int from = -1; // its standard output, or -1 when it writes a file
};

// The VmHWM of a running process, -1 when it cannot be read.
long peak_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long kb = -1;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> kb;
            break;
        }
        status.ignore(1 << 16, '\n');
    }
    return kb;
}

Child start(const char* dir, char** argv, int in_fd, int out_fd, bool preload) {
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    if ((in_fd < 0 && pipe(in_pipe) != 0) || (out_fd < 0 && pipe(out_pipe) != 0)) {
        std::perror("xbee-bench-drive: pipe");
        std::exit(1);
    }
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(in_fd >= 0 ? in_fd : in_pipe[0], STDIN_FILENO);
        dup2(out_fd >= 0 ? out_fd : out_pipe[1], STDOUT_FILENO);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (preload) {
            setenv("LD_PRELOAD", XBEE_BENCH_PEAK_LIB, 1);
            setenv("XBEE_BENCH_PEAK_FILE", peak_path, 1);
        }
        if (dir != nullptr && chdir(dir) != 0) {
            std::perror("xbee-bench-drive: chdir");
            _exit(127);
        }
        execvp(argv[0], argv);
        std::perror("xbee-bench-drive: exec");
        _exit(127);
    }
    if (in_fd < 0) {
        close(in_pipe[0]);
        child.to = in_pipe[1];
    }
    if (out_fd < 0) {
        close(out_pipe[1]);
        child.from = out_pipe[0];
    }
    return child;
}

// Reads output until a prompt or the end; false at the end.
bool await_prompt(const Child& child, std::string& out, std::FILE* transcript) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(child.from, chunk, sizeof chunk);
        if (n <= 0) {
            return false;
        }
        if (transcript != nullptr) {
            std::fwrite(chunk, 1, static_cast<std::size_t>(n), transcript);
        }
        out.append(chunk, static_cast<std::size_t>(n));
        // Only the tail matters for the next prompt.
        if (out.size() > 4096) {
            out.erase(0, out.size() - 256);
        }
        if (ends_in_prompt(out)) {
            out.clear();
            return true;
        }
    }
}

void send(const Child& child, const std::string& word) {
    const std::string line = word + "\n";
    if (write(child.to, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::perror("xbee-bench-drive: write");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const char* dir = nullptr;
    const char* transcript_path = nullptr;
    bool piped = false;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "-C") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            transcript_path = argv[++i];
        } else if (std::strcmp(argv[i], "--pipe") == 0) {
            piped = true;
        } else if (argv[i][0] == '-' || i + 2 >= argc || std::strcmp(argv[i + 1], "--") != 0) {
            usage();
        } else {
            break;
        }
    }
    if (i + 2 >= argc) {
        usage();
    }
    const char* script_path = argv[i];
    char** program = argv + i + 2;
    signal(SIGPIPE, SIG_IGN);

    const std::vector<Step> steps = read_script(script_path);
    if (const int fd = mkstemp(peak_path); fd >= 0) {
        close(fd);
    }
    const Clock::time_point begin = Clock::now();
    Child child;
    long peak_kb = -1;
    if (piped) {
        std::string words;
        for (const Step& step : steps) {
            if (!step.word.empty()) {
                words += step.word + "\n";
            }
        }
        char input_path[] = "/tmp/xbee-bench-XXXXXX";
        const int input = mkstemp(input_path);
        if (input < 0 || write(input, words.data(), words.size()) != ssize_t(words.size())) {
            std::perror("xbee-bench-drive: input file");
            return 1;
        }
        unlink(input_path);
        lseek(input, 0, SEEK_SET);
        const int output = open(transcript_path != nullptr ? transcript_path : "/dev/null",
                                O_WRONLY | O_CREAT | O_TRUNC, 0644);
        child = start(dir, program, input, output, true);
        close(input);
        close(output);
    } else {
        std::FILE* transcript =
            transcript_path != nullptr ? std::fopen(transcript_path, "w") : nullptr;
        child = start(dir, program, -1, -1, false);
        std::string out;
        if (await_prompt(child, out, transcript)) {
            std::printf("startup %.3f\n", ms_since(begin));
            for (const Step& step : steps) {
                if (step.word.empty()) {
                    usleep(static_cast<useconds_t>(step.pause_ms * 1000));
                    continue;
                }
                const Clock::time_point step_begin = Clock::now();
                bool alive = true;
                do {
                    const Clock::time_point sent = Clock::now();
                    send(child, step.word);
                    alive = await_prompt(child, out, transcript);
                    if (alive) {
                        std::printf("word %s %.3f\n", step.word.c_str(), ms_since(sent));
                    }
                } while (alive && step.seconds > 0 && ms_since(step_begin) < step.seconds * 1000);
                if (!alive) {
                    break;
                }
            }
        }
        peak_kb = peak_of(child.pid);
        close(child.to);
        // Whatever follows the last word, up to the end.
        while (await_prompt(child, out, transcript)) {
        }
        if (transcript != nullptr) {
            std::fclose(transcript);
        }
    }
    int status = 0;
    rusage usage_of{};
    wait4(child.pid, &status, 0, &usage_of);
    const double wall = ms_since(begin);
    const double cpu = (usage_of.ru_utime.tv_sec + usage_of.ru_stime.tv_sec) * 1e3 +
                       (usage_of.ru_utime.tv_usec + usage_of.ru_stime.tv_usec) / 1e3;
    const long preloaded_kb = read_peak_kb(); // and its file removed
    if (piped) {
        peak_kb = preloaded_kb;
    }
    std::printf("run %.3f %.3f %ld %d\n", wall, cpu, peak_kb,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
