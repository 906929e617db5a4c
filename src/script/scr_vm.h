#pragma once
// The script virtual machine's error entry.

// Not built yet: raises a script runtime error and unwinds to the running script's handler.
void Scr_Error(const char* error);
