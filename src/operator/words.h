// The words the console reads, beside its own reading: whole lines with
// --lines, a note for a word that looks like a command but is none, and what
// becomes of the session once the adapter is gone (it ends, or with
// --reconnect waits for the adapter to return).
#pragma once

// Takes over the console's word hooks; lines: each line of input is one word.
void words_start(bool lines, bool reconnect);
