// The files the programs write themselves, on the POSIX platform: a
// replacement is whole or not at all, nothing is opened through a planted
// link, and a file that is no regular one is refused by its kind at once.
#include "named.h"
#include "platform.h"
#include "program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* old_text = "0013A20040522BAA7D84\n";
constexpr const char* new_text = "0013A20040A1C0D1FFFE\n";
// A file outside the folder that a planted link points at.
constexpr const char* victim_text = "root:only\n";

// The names in the folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

bool replace(const std::string& path, const std::string& text, const char* backup, std::string& why,
             bool private_file = false) {
    const char* reason = "";
    const bool ok = platform_replace_file(path.c_str(), text.data(), text.size(), backup,
                                          private_file, &reason);
    why = reason == nullptr ? "" : reason;
    return ok;
}

// Runs body in a child; its exit code, or 128 + the signal that ended it.
int in_child(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool become_nobody() {
    return geteuid() != 0 ||
           (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
}

// ---- the hostile cases ---------------------------------------------------

// A folder holding the address file (unless the case removes it), a victim
// outside it, and whatever the case plants.
struct Scene {
    TempDir folder;
    TempDir outside;
    std::string target = folder.file("xbee_adr.cfg");
    std::string backup = folder.file("xbee_adr.cfg~");
    std::string victim = outside.file("victim");
    Scene() {
        folder.write("xbee_adr.cfg", old_text);
        outside.write("victim", victim_text);
    }
};

struct HostileCase : Named<HostileCase> {
    void (*plant)(Scene& scene);
    const char* refused; // the reason given names this; nullptr: the write succeeds
};

const HostileCase hostile_cases[] = {
    {"LinkAtTheTarget",
     [](Scene& s) {
         fs::remove(s.target);
         fs::create_symlink(s.victim, s.target);
     },
     "is a symbolic link"},
    {"DanglingLinkAtTheTarget",
     [](Scene& s) {
         fs::remove(s.target);
         fs::create_symlink(s.outside.file("created"), s.target);
     },
     "is a symbolic link"},
    {"LinkAtTheBackup", [](Scene& s) { fs::create_symlink(s.victim, s.backup); },
     "is a symbolic link"},
    // The names earlier versions wrote through, and a whole set of guessed
    // temporary names: the new file's name is never one that exists.
    {"LinksAtTemporaryNames",
     [](Scene& s) {
         for (const char* name : {"xbee_adr.cfg.new", "xbee_adr.cfg.tmp", "xbee_adr.cfg~.tmp"}) {
             fs::create_symlink(s.victim, s.folder.file(name));
         }
     },
     nullptr},
    {"FifoAtTheTarget",
     [](Scene& s) {
         fs::remove(s.target);
         mkfifo(s.target.c_str(), 0600);
     },
     "is a FIFO"},
    {"FolderAtTheTarget",
     [](Scene& s) {
         fs::remove(s.target);
         fs::create_directory(s.target);
     },
     "is a directory"},
    {"FolderAtTheBackup", [](Scene& s) { fs::create_directory(s.backup); }, "is a directory"},
};

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, NothingOutsideChangesAndNoTemporaryFileStays) {
    const HostileCase& c = GetParam();
    Scene scene;
    c.plant(scene);
    const std::vector<std::string> before = names_in(scene.folder.path);
    std::string why;
    const bool ok = replace(scene.target, new_text, scene.backup.c_str(), why);
    EXPECT_EQ(victim_text, read_file(scene.victim));
    EXPECT_EQ(std::vector<std::string>{"victim"}, names_in(scene.outside.path));
    if (c.refused == nullptr) {
        ASSERT_TRUE(ok) << why;
        EXPECT_EQ(new_text, read_file(scene.target));
        EXPECT_EQ(old_text, read_file(scene.backup));
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string::npos, why.find(c.refused)) << why;
    EXPECT_EQ(before, names_in(scene.folder.path)) << "the folder as it was";
    if (fs::is_regular_file(fs::symlink_status(scene.target))) {
        EXPECT_EQ(old_text, read_file(scene.target));
    }
}

INSTANTIATE_TEST_SUITE_P(OwnFiles, Hostile, testing::ValuesIn(hostile_cases), HostileCase::by_name);

// ---- the replacement itself ----------------------------------------------

TEST(OwnFiles, ReplacementKeepsTheModeAndTheOldFileAsBackup) {
    TempDir dir;
    const std::string target = dir.file("file");
    const std::string backup = dir.file("file~");
    dir.write("file", old_text);
    dir.write("file~", "an older backup\n");
    chmod(target.c_str(), 0640);
    std::string why;
    ASSERT_TRUE(replace(target, new_text, backup.c_str(), why)) << why;
    EXPECT_EQ(new_text, read_file(target));
    EXPECT_EQ(old_text, read_file(backup));
    EXPECT_EQ(0640u, mode_of(target));
    EXPECT_EQ((std::vector<std::string>{"file", "file~"}), names_in(dir.path));
}

TEST(OwnFiles, ANewFileIsPrivateWhenAskedAndFollowsTheUmaskOtherwise) {
    TempDir dir;
    std::string why;
    const mode_t mask = umask(022);
    ASSERT_TRUE(replace(dir.file("secret"), new_text, nullptr, why, true)) << why;
    ASSERT_TRUE(replace(dir.file("plain"), new_text, nullptr, why, false)) << why;
    umask(mask);
    EXPECT_EQ(0600u, mode_of(dir.file("secret")));
    EXPECT_EQ(0644u, mode_of(dir.file("plain")));
}

TEST(OwnFiles, ADeviceIsRefusedAndNothingIsCreatedBesideIt) {
    std::string why;
    EXPECT_FALSE(replace("/dev/null", new_text, nullptr, why));
    EXPECT_NE(std::string::npos, why.find("is a device")) << why;
}

TEST(OwnFiles, AReadOnlyFolderRefusesTheWriteAndKeepsTheFile) {
    TempDir dir;
    dir.write("file", old_text);
    // Root writes anywhere: it writes as nobody then, to a folder it may read.
    chmod(dir.path.c_str(), geteuid() == 0 ? 0755 : 0555);
    const int code = in_child([&] {
        if (!become_nobody()) {
            return 90;
        }
        std::string why;
        if (replace(dir.file("file"), new_text, nullptr, why)) {
            return 1;
        }
        return why.find("Permission denied") != std::string::npos ? 0 : 2;
    });
    EXPECT_EQ(0, code);
    EXPECT_EQ(old_text, read_file(dir.file("file")));
    EXPECT_EQ(std::vector<std::string>{"file"}, names_in(dir.path));
    chmod(dir.path.c_str(), 0700);
}

// A full disk, made two ways: a write stops part-way, the file stays and no
// temporary file is left. Each way readies the child's folder, or returns
// false where the system does not allow it (a mount needs root).
struct FullCase : Named<FullCase> {
    bool (*fill_up)(const std::string& folder);
    const char* reason;
};

const FullCase full_cases[] = {
    {"FileSizeLimit",
     [](const std::string&) {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{4096, 4096};
         return setrlimit(RLIMIT_FSIZE, &limit) == 0;
     },
     "File too large"},
    {"SmallTmpfs",
     [](const std::string& folder) {
         return unshare(CLONE_NEWNS) == 0 &&
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mount("none", folder.c_str(), "tmpfs", 0, "size=32k") == 0;
     },
     "No space left on device"},
};

class FullFileSystem : public testing::TestWithParam<FullCase> {};

TEST_P(FullFileSystem, RefusesTheWriteAndKeepsTheFile) {
    const FullCase& c = GetParam();
    TempDir dir;
    const std::string folder = dir.file("full");
    fs::create_directory(folder);
    // 0: as it should be; 77: the system cannot make it full; else the fault.
    const int code = in_child([&] {
        if (!c.fill_up(folder)) {
            return 77;
        }
        const std::string file = folder + "/file";
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fputs(old_text, out);
        std::fclose(out);
        std::string why;
        if (replace(file, std::string(64 * 1024, 'x'), (file + "~").c_str(), why)) {
            return 1;
        }
        if (why.find(c.reason) == std::string::npos) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 2;
        }
        if (read_file(file) != old_text) {
            return 3;
        }
        return names_in(folder) == std::vector<std::string>{"file"} ? 0 : 4;
    });
    if (code == 77) {
        GTEST_SKIP() << "this system does not let the test fill a file system";
    }
    EXPECT_EQ(0, code) << "1: written; 2: another reason; 3: the file changed; 4: more names";
}

INSTANTIATE_TEST_SUITE_P(OwnFiles, FullFileSystem, testing::ValuesIn(full_cases),
                         FullCase::by_name);

// Killed at any moment, the file is the old one or the new one, whole.
TEST(OwnFiles, AKillAtAnyMomentLeavesTheOldFileOrTheNewOneWhole) {
    TempDir dir;
    const std::string a(200 * 1024, 'a');
    const std::string b(150 * 1024, 'b');
    dir.write("file", a);
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0;; ++i) {
                std::string why;
                replace(dir.file("file"), i % 2 == 0 ? b : a, dir.file("file~").c_str(), why);
            }
        }
        usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string now = read_file(dir.file("file"));
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
        const std::string kept = read_file(dir.file("file~"));
        ASSERT_TRUE(kept.empty() || kept == a || kept == b) << "round " << round;
    }
}

TEST(OwnFiles, TwoWritersAtOnceLeaveOneWholeFileAndNoTemporaryOne) {
    TempDir dir;
    const std::string a(50 * 1024, 'a');
    const std::string b(70 * 1024, 'b');
    std::vector<pid_t> writers;
    for (const std::string* text : {&a, &b}) {
        const pid_t child = fork();
        if (child == 0) {
            int failures = 0;
            for (int i = 0; i < 200; ++i) {
                std::string why;
                if (!replace(dir.file("file"), *text, dir.file("file~").c_str(), why)) {
                    ++failures;
                    std::fprintf(stderr, "%s\n", why.c_str());
                }
            }
            _exit(failures == 0 ? 0 : 1);
        }
        writers.push_back(child);
    }
    for (const pid_t child : writers) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write succeeded";
    }
    const std::string now = read_file(dir.file("file"));
    EXPECT_TRUE(now == a || now == b) << now.size() << " bytes";
    EXPECT_EQ((std::vector<std::string>{"file", "file~"}), names_in(dir.path));
}

// ---- reading and appending ---------------------------------------------

struct OpenCase : Named<OpenCase> {
    void (*make)(const std::string& path);
    const char* own;    // platform_open_own's reason; nullptr: it opens
    const char* append; // platform_open_append_private's reason
};

// A private file of the user's, as the log is created.
void make_private(const std::string& p) {
    std::fclose(std::fopen(p.c_str(), "w"));
    chmod(p.c_str(), 0600);
}

const OpenCase open_cases[] = {
    {"RegularFile", make_private, nullptr, nullptr},
    // Read back, another name changes nothing; appended to, it may lead anywhere.
    {"HardLink",
     [](const std::string& p) {
         make_private(p + ".first");
         link((p + ".first").c_str(), p.c_str());
     },
     nullptr, "a file with more than one name (a hard link)"},
    {"ReadableByOthers",
     [](const std::string& p) {
         make_private(p);
         chmod(p.c_str(), 0644);
     },
     nullptr, "open to other users (mode 0644); chmod 600 it to log there"},
    {"WritableByTheGroup",
     [](const std::string& p) {
         make_private(p);
         chmod(p.c_str(), 0620);
     },
     nullptr, "open to other users (mode 0620); chmod 600 it to log there"},
    {"Link", [](const std::string& p) { fs::create_symlink("/etc/hostname", p); },
     "a symbolic link", "a symbolic link"},
    {"Fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "a FIFO", "a FIFO"},
    {"Folder", [](const std::string& p) { fs::create_directory(p); }, "a directory", "a directory"},
    {"LinkToZero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
     "a symbolic link", "a symbolic link"},
};

class OwnOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(OwnOpen, ARegularFileOpensAnythingElseIsRefusedByItsKind) {
    const OpenCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("file");
    c.make(path);
    for (const bool appending : {false, true}) {
        const char* why = nullptr;
        std::FILE* file = appending ? platform_open_append_private(path.c_str(), &why)
                                    : platform_open_own(path.c_str(), &why);
        const char* expected = appending ? c.append : c.own;
        if (expected == nullptr) {
            EXPECT_NE(nullptr, file) << (why ? why : "");
        } else {
            EXPECT_EQ(nullptr, file);
            EXPECT_STREQ(expected, why) << (appending ? "appending" : "reading");
        }
        if (file != nullptr) {
            std::fclose(file);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OwnFiles, OwnOpen, testing::ValuesIn(open_cases), OpenCase::by_name);

TEST(OwnFiles, AnAppendedFileIsCreatedPrivateAndAnotherUsersIsRefused) {
    TempDir dir;
    const mode_t mask = umask(0);
    const char* why = nullptr;
    std::FILE* file = platform_open_append_private(dir.file("log").c_str(), &why);
    umask(mask);
    ASSERT_NE(nullptr, file) << why;
    std::fclose(file);
    EXPECT_EQ(0600u, mode_of(dir.file("log")));

    if (geteuid() != 0) {
        return; // no other user's file to make
    }
    dir.write("theirs", "");
    ASSERT_EQ(0, chown(dir.file("theirs").c_str(), 65534, 65534));
    EXPECT_EQ(nullptr, platform_open_append_private(dir.file("theirs").c_str(), &why));
    EXPECT_STREQ("a file of another user", why);
}

} // namespace
