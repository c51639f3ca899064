// The few services the core takes from the operating system. Each folder in
// platform/ implements all of them; the build picks one at link time. What each
// must do is checked for every folder by tests/contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Milliseconds from an arbitrary start, never going back; wraps at 2^32, so
// the core measures only differences (now - start, unsigned). A test clock
// stands still except while the core sleeps.
std::uint32_t platform_clock_ms();

// Sleeps until about ms milliseconds have passed, in one sleep where the
// system allows, so that a wait costs the processor nothing while it lasts.
// It may end late by the system's timer step; a caller that needs the full
// time measures with platform_clock_ms() and sleeps again for the rest.
// 0 returns at once. The virtual clock moves by exactly ms.
void platform_sleep_ms(std::uint32_t ms);

// Clears the operator's console. Standard output is flushed first; when it is
// not a terminal, one form feed ('\f') is written instead, so that each clear
// stays visible in a log or a pipe (the golden transcripts hold them).
void platform_clear_console();

// The operating system's code for the last failed system call (errno,
// GetLastError), for the core to print beside a failed write.
std::uint32_t platform_last_error();

// Readies the process for a run; main() calls it first. On POSIX a standard
// descriptor (0, 1, 2) that is closed is opened on the null device, so that
// no file opened later takes its place: the adapter never becomes standard
// output. Standard input is opened write-only there, so that reading it fails
// as reading a closed descriptor does. (On Windows the adapter is a D2XX
// handle, never a descriptor, and nothing needs filling.) Then the stop
// signals are watched:
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM and SIGPIPE (the
// write that raised it fails with EPIPE); on Windows Ctrl-C (as SIGINT, 2),
// Ctrl-Break (as SIGBREAK, 21) and closing the console (as SIGHUP, 1). On POSIX SIGXFSZ is ignored,
// so that a file size limit fails a write instead of the run.
void platform_start();

// For the live console at a terminal: while on, Ctrl-C (SIGINT) is the
// operator's interrupt instead of a stop signal, unless it comes within a
// second of the interrupt before it, when it stops the run as ever. An
// interrupt ends a sleep or a wait early, as a stop signal does, and stays
// pending until taken.
void platform_catch_interrupts(bool on);
// True, once, when an interrupt is pending; it is taken then.
bool platform_take_interrupt();
bool platform_interrupt_pending();

// Sleeps until standard input has something to read (its end and its errors
// count: a read will not block) or ms milliseconds have passed; true when it
// has. A stop signal or an interrupt ends it early; 0 only looks. The virtual
// clock looks without waiting and moves by ms when there is nothing.
bool platform_input_wait(std::uint32_t ms);

// The first stop signal that came since platform_start, or 0. From then on a
// sleep or a read of standard input that was blocked returns early, and every
// later read of standard input ends at once, so the run can end cleanly.
int platform_stop_signal();

// Opens path for reading when it is a regular file, without blocking in the
// open on a FIFO or a device. Otherwise nullptr, with *why the reason: the
// system's own words, or the kind refused ("a directory", "a device", "a
// FIFO", "a socket").
std::FILE* platform_open_regular(const char* path, const char** why);

// The files a program writes itself (the address file of --write-config, the
// line editor's history, the simulator's state, the session log). None of
// them is ever opened through a symbolic link: a link planted under one of
// these names in a shared folder could steer the write to another file, so
// it is refused with "a symbolic link", as is any other kind but a regular
// file. The reasons given stay valid until the next of these calls.

// As platform_open_regular, but a symbolic link is refused too: for reading
// back a file the program writes.
std::FILE* platform_open_own(const char* path, const char** why);

// Replaces path by these bytes, whole or not at all: they go to a file of a
// new, unique name beside path (created exclusively, never through a link),
// are flushed to the disk, and that file is renamed over path, so that a
// reader sees the old content or the new one, never a mix, whenever the run
// ends. The new file keeps path's mode (and its owner, where the system
// allows); a path that did not exist is created 0600 when private_file, else
// with the mode the umask gives. When backup is not null the previous path
// becomes backup by a second name (a hard link), never by a copy. False with
// *why when path or backup is no regular file, or a step fails: path and
// backup are then as they were, and no temporary file is left. (On Windows
// a file's permissions are its folder's: no mode is kept or set.)
bool platform_replace_file(const char* path, const char* bytes, std::size_t size,
                           const char* backup, bool private_file, const char** why);

// Opens path for appending, created 0600 when it does not exist, without
// blocking on a FIFO. nullptr with *why when it is no private regular file
// of the user's own (a link, a file with more than one name, a FIFO, a
// device, a directory, another user's file, a file whose mode lets other
// users in; on Windows a link, a file with more than one name, a directory
// or a device).
std::FILE* platform_open_append_private(const char* path, const char** why);

// Taps standard output for a module beside the core (the session log, the
// line editor's prompt): from now on every byte written to stdout reaches
// descriptor 1 as it is and in order, and then shown(bytes, size) with the
// bytes that did. stdout is line-buffered when descriptor 1 is a terminal,
// fully buffered otherwise; what was buffered before is flushed first. A
// flush of stdout delivers everything written so far to both. Returns a
// stream that writes to descriptor 1 untapped, for an editor that draws on
// the terminal itself; nullptr, stdout unchanged and errno set, when the C
// library has no custom streams (Windows, where the console streams route
// descriptor 1 through a pipe instead). Once only.
std::FILE* platform_tap_output(void (*shown)(const char* bytes, std::size_t size));
