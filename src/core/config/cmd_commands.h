#pragma once
// The console commands that set, toggle and reset configuration variables, and the fallback
// that sets a variable named by a line's first word.

struct Dvar;

// Registers "set", "seta", "reset", "setfromdvar", "toggle" and "togglep".
void Dvar_AddCommands();
// A line that no command took: true when argument 0 names a variable.
bool Dvar_Command();
// The toggle without values; false for types that cannot toggle.
bool Dvar_ToggleSimple(Dvar* dvar);
// On while the start-up configuration files run: "seta" then archives what it sets.
void Dvar_SetStartupRestriction(bool on);
bool Dvar_IsStartupRestricted();
