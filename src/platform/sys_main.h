#pragma once
// Process entry on Linux: joins argv into the engine's command line and runs the start-up.

int Sys_PlatformMain(int argc, char** argv);
// Joins the arguments after the program name with single blanks, quoting nothing, into at
// most size - 1 bytes. False when they did not fit (the text is then cut).
bool Sys_JoinCommandLine(int argc, char** argv, char* out, int size);
