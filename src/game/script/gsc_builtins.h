#pragma once
// The game's builtin tables, registered by id when script loading begins.

// Each returns 0 when every row was registered, else the error code is set.
int GScr_RegisterAllFunctions(int unused, int* errorCode);
int GScr_RegisterAllMethods(int unused, int* errorCode);
