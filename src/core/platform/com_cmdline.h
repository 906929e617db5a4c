#pragma once
// The engine's copy of the command line, split in place into lines at every '+' and line feed.
// Only the lines the engine acts on at start survive; the others stay in the count as blanks.

constexpr int COM_MAX_COMMAND_LINES = 32;

// At most 32 lines: the separators after the 31st stay in the last line. Lines that do not
// begin with "connect_lobby ", "coreMode " or "retaildev" (any case) are blanked.
void Com_ParseCommandLine(char* commandLine);
int Com_GetCommandLineCount();
// The empty text for an index outside the lines.
const char* Com_GetCommandLineLine(int index);
