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

// The output of one read awaiting a request's answer, the frame of
// answer_type with frame_id: the reads it shows (pauses and a full buffer
// may split it into several), and " -> Keine Antwort" as its last line
// exactly when the answer is not among their frames; when it is, only the
// rest of a full buffer follows the read that shows it. What this output
// breaks; empty when it keeps them.
std::vector<std::string> broken_answer_rules(const std::string& out, unsigned answer_type,
                                             unsigned frame_id);
