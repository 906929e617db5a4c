#pragma once
// Process entry on Linux: joins argv into the engine's command line and runs the start-up.

int Sys_PlatformMain(int argc, char** argv);
