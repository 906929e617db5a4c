#pragma once
// The console shown on the fatal path: a log of the fatal text and an input line whose
// completed lines reach the command buffer through the event ring. On Linux the log is
// written to standard error and the terminal's standard input feeds the input line.

constexpr int SYS_CONSOLE_LOG_LIMIT = 16384;
constexpr int SYS_CONSOLE_INPUT_SIZE = 512;
constexpr int SYS_FATAL_TEXT_SIZE = 512;
constexpr const char* SYS_CONSOLE_TITLE = "Q7 Console";

void Sys_ShowFatalConsole();
void Sys_CreateConsoleWindow();
void Sys_DestroyConsoleWindow();
bool Sys_IsConsoleWindowOpen();

// Append only while the window exists and on the main thread.
void Sys_ConsoleAppendText(const char* text);
void Sys_ConsolePrint(const char* text);
void Sys_Print(const char* text);
// The log as shown (colour codes removed, line ends as CR LF, at most the limit).
const char* Sys_ConsoleLogText();

// A completed input line (the input field's Return, or a terminal line): appended to the
// pending line with "\n". Any thread.
void Sys_ConsoleSubmitInputLine(const char* text);
// The pending line, once; null when there is none. Called by Sys_PopEvent under its lock.
const char* Sys_ConsoleInput();
// Whether a line equal to text waits for the main thread, typed or not yet read from the
// terminal (any thread; nothing is taken).
bool Sys_ConsoleHoldsLine(const char* text);

// Keeps the text, closes the input line and shows the "Fatal Error" box.
void Sys_SetFatalErrorText(const char* text);
