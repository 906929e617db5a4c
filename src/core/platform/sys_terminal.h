#pragma once
// The terminal as this platform's console window. What the players' print path accepts and
// what the script prints write (with "developer_script") reaches standard output through
// here, one terminal line per line of text, in the terminal's form: colour codes and control
// characters removed, an inline icon shown as its material's name in brackets.

#include <cstdint>

// "con_terminal" (bool, off): with a window, the players' print path writes to the terminal
// too. Without a window, or unattended, it always does.
constexpr uint32_t SYS_DVAR_TERMINAL = 0xB7509B4A;
constexpr int SYS_TERMINAL_LINE_SIZE = 4096;

void Sys_RegisterTerminalDvars();
// Without a window, unattended, or asked for by "con_terminal".
bool Sys_IsTerminalConsole();

// Each line of the text (ended by a line break, or by the end of a text that does not end in
// one) becomes one terminal line; one longer than SYS_TERMINAL_LINE_SIZE - 1 in the terminal's
// form goes on in the next. Any thread; never waits for the terminal.
void Sys_TerminalPrint(const char* text);
// Up to length bytes of one line (no line break inside) in the terminal's form, terminated, as
// much as fits in size - 1 bytes; the input bytes taken in *consumed, the length written.
int Sys_TerminalFormatLine(const char* text, int length, char* out, int size, int* consumed);
