// The rules every drain and read on the screen keeps, judged from the bytes it
// shows alone: each verdict stands on one whole frame and is the true one,
// bytes called not a frame hold no start delimiter, only the last line is a
// cut frame, the count line speaks of the first frame, and exactly the whole
// frames are decoded, in order.
#pragma once

#include "transcript.h"

#include <string>
#include <vector>

// What the call breaks; empty when it keeps every rule.
std::vector<std::string> broken_receive_rules(const ShownCall& call);
