// Another user plants links in a sticky folder that everybody may write to
// (as /tmp is), under every name the programs write there; root then runs
// them on that folder. Nothing outside the folder may change. Needs root, to
// be the other user (nobody) for the planting.
#include "program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;

struct Snapshot {
    std::string content;
    mode_t mode;
    uid_t owner;
    bool operator==(const Snapshot& other) const {
        return content == other.content && mode == other.mode && owner == other.owner;
    }
};

Snapshot snapshot(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return {read_file(path), status.st_mode, status.st_uid};
}

// As nobody, in a child: a link at each name, to the victim.
bool plant_as_nobody(const std::string& folder, const std::vector<std::string>& names,
                     const std::string& victim) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
            _exit(2);
        }
        for (const std::string& name : names) {
            if (symlink(victim.c_str(), (folder + "/" + name).c_str()) != 0) {
                _exit(3);
            }
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SharedFolder : public testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root, to plant the links as another user";
        }
        chmod(top.path.c_str(), 0755);
        fs::create_directory(shared);
        chmod(shared.c_str(), 01777);
        fs::create_directory(outside);
        victim = outside + "/root-only";
        top.write("outside/root-only", "root:secret\n");
        chmod(victim.c_str(), 0600);
        before = snapshot(victim);
    }
    void TearDown() override {
        if (geteuid() == 0) {
            EXPECT_TRUE(before == snapshot(victim)) << "the victim changed";
            EXPECT_EQ(1, std::distance(fs::directory_iterator(outside), fs::directory_iterator{}))
                << "nothing made outside the folder";
        }
    }

    TempDir top;
    std::string shared = top.file("shared");
    std::string outside = top.file("outside");
    std::string victim;
    Snapshot before{};
};

} // namespace

TEST_F(SharedFolder, DiscoveryWritesNoAddressFileThroughAPlantedLink) {
    // The address file itself, its backup and the names earlier versions
    // used for the new file.
    ASSERT_TRUE(plant_as_nobody(shared, {"xbee_adr.cfg", "own.cfg~", "own.cfg.new"}, victim));
    top.write("shared/own.cfg", "0013A20040DEAD01FFFE\n");
    for (const char* config : {"xbee_adr.cfg", "own.cfg"}) {
        SCOPED_TRACE(config);
        const ProgramRun run = run_program(
            {XBEE_SIM_VIRTUAL, "--discover", "--write-config", "--config", config}, shared, "");
        EXPECT_EQ(1, run.exit_code);
        EXPECT_NE(std::string::npos, run.err.find("is a symbolic link")) << run.err;
    }
    EXPECT_EQ("0013A20040DEAD01FFFE\n", read_file(shared + "/own.cfg"));
}

TEST_F(SharedFolder, TheSessionLogIsNotOpenedThroughAPlantedLink) {
    ASSERT_TRUE(plant_as_nobody(shared, {"session.log"}, victim));
    fs::copy_file(XBEE_SIM_ADDRESS_FILE, shared + "/xbee_adr.cfg");
    const ProgramRun run = run_program({XBEE_SIM_VIRTUAL, "--log", "session.log"}, shared, "#\n");
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find("a symbolic link")) << run.err;
}

TEST_F(SharedFolder, TheSimulatorsStateIsNotReadOrWrittenThroughAPlantedLink) {
    ASSERT_TRUE(plant_as_nobody(shared, {"radios.state", "radios.state.tmp"}, victim));
    const ProgramRun run = run_program({XBEE_SIM_PTY, "--state", "radios.state"}, shared, "");
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find("a symbolic link")) << run.err;
}

TEST_F(SharedFolder, TheSimulatorsLockIsNotMadeThroughAPlantedLink) {
    ASSERT_TRUE(plant_as_nobody(shared, {"radios.state.lock"}, victim));
    const ProgramRun run = run_program({XBEE_SIM_PTY, "--state", "radios.state"}, shared, "");
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find("radios.state.lock")) << run.err;
}
