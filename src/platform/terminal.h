#pragma once
// Standard output as the engine's console. Lines go into a ring that a writer thread of its
// own empties with plain blocking writes, so that a slow terminal, a pipe that nobody reads or
// a closed output never holds up the caller: a line that does not fit the ring is lost whole,
// and the next line that fits is preceded by a note of how many were lost. A write that fails
// for good (a closed descriptor, a reader gone: SIGPIPE is ignored) ends the writing, and
// every later line is lost.

constexpr int PLAT_TERMINAL_RING_SIZE = 65536;
constexpr const char* PLAT_TERMINAL_LOST_FORMAT = "[%d lines of output lost]\n";

// Before any other thread starts: SIGPIPE is ignored, the standard descriptors 0 to 2 that are
// closed are opened on /dev/null (so that no file the engine opens later takes their number
// and receives console lines), and the writer starts on standard output.
void Plat_TerminalStart();
// The writer on another descriptor (tests). A writer already running is stopped first.
void Plat_TerminalStartOnFd(int fd);
// Waits for a write in progress, then ends the writer; lines still in the ring are dropped.
void Plat_TerminalStop();

// One line, without its line end (added here); any thread. False when it was lost: no writer,
// the writing ended, or no room in the ring.
bool Plat_TerminalWriteLine(const char* text, int length);
// Waits at most patienceMs for the ring to be written out; true when it was.
bool Plat_TerminalDrain(int patienceMs);
// Lines lost since the writer started.
int Plat_TerminalLostCount();
