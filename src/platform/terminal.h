#pragma once
// Standard output as the engine's console, and standard error for its fatal, drop and warning
// texts. Each stream's texts go into a ring of its own that one writer thread empties, so that
// a slow terminal, a pipe that nobody reads or a closed output never holds up the caller: a text
// that does not fit its ring is lost whole, and the next one that fits is preceded by a note of
// how many were lost. Each stream keeps its own order; the writer writes whichever stream its
// descriptor takes, so a stalled standard output does not hold standard error back. A write
// that fails for good (a closed descriptor, a reader gone: SIGPIPE is ignored) ends that
// stream's writing, and every later text of it is lost.

constexpr int PLAT_TERMINAL_RING_SIZE = 65536;
constexpr const char* PLAT_TERMINAL_LOST_FORMAT = "[%d lines of output lost]\n";
// The longest text one call of Plat_ErrorPrintf writes; a longer one is cut there.
constexpr int PLAT_ERROR_TEXT_SIZE = 4096;

// Before any other thread starts: SIGPIPE is ignored, the standard descriptors 0 to 2 that are
// closed are opened on /dev/null (so that no file the engine opens later takes their number
// and receives console lines), and the writer starts on standard output and standard error.
void Plat_TerminalStart();
// The writer on other descriptors (tests); an error descriptor of -1 leaves standard error
// written at once, as before any writer starts. A writer already running is stopped first.
void Plat_TerminalStartOnFd(int fd, int errorFd = -1);
// Waits for a write in progress, then ends the writer; texts still in the rings are dropped.
void Plat_TerminalStop();

// One line, without its line end (added here); any thread. False when it was lost: no writer,
// the writing ended, or no room in the ring.
bool Plat_TerminalWriteLine(const char* text, int length);
// Text for standard error as it stands (its line ends are its own); any thread. Without a
// writer on standard error it is written at once. False when it was lost.
bool Plat_TerminalWriteError(const char* text, int length);
// A formatted text for standard error, through Plat_TerminalWriteError.
void Plat_ErrorPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Waits at most patienceMs for both rings to be written out; true when they were.
bool Plat_TerminalDrain(int patienceMs);
// Lines of standard output, and texts of standard error, lost since the writer started.
int Plat_TerminalLostCount();
int Plat_TerminalErrorLostCount();
