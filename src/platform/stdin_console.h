#pragma once
// Lines typed on the terminal's standard input, polled without blocking. At end of input or
// on a read error the console stops reading for good (no busy loop over a closed input).

// The descriptor read (standard input unless changed); resets the partial line.
void Plat_StdinConsoleSetFd(int fd);
// Copies the next complete line (without its line end) and returns true; false when no whole
// line has arrived. A line longer than the buffer is cut to it.
bool Plat_StdinConsolePoll(char* line, int size);
// Whether a complete line equal to text (its '\r' aside) has arrived; reads what is there
// without blocking and takes nothing. The callers of both hold one lock.
bool Plat_StdinConsoleHoldsLine(const char* text);
