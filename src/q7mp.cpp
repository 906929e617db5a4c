// The engine executable: the platform entry hands the command line to the engine's start-up.
#include "platform/sys_main.h"

int main(int argc, char** argv) { return Sys_PlatformMain(argc, argv); }
