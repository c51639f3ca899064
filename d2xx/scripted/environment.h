// How a program built on the scripted adapter gets its scenario and hands back
// what it wrote: through files named in the environment, so a whole run can be
// scripted from outside.
#pragma once

namespace scripted {

// At every FT_Open; reads XBEE_SCRIPT the first time. False when that file
// could not be read.
bool environment_open();
// At FT_Close (and at exit, once armed): saves the writes to XBEE_SCRIPT_WRITES.
void environment_close();

} // namespace scripted
