// xbee-sim-pty running: the simulated network on a pseudo-terminal.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class SimPty {
  public:
    explicit SimPty(const std::string& program, const std::vector<std::string>& arguments = {});
    ~SimPty();
    SimPty(const SimPty&) = delete;
    SimPty& operator=(const SimPty&) = delete;

    const std::string& slave() const { return slave_; }
    // Ends it as closing its input does; its terminal hangs up.
    void stop();

  private:
    pid_t child_ = -1;
    int in_ = -1;
    std::string slave_;
};
