#include "platform/sys_main.h"

#include <cstdio>

// Interim entry until the start-up and the frame loop land.
int Sys_PlatformMain(int argc, char** argv) {
  (void)argc;
  (void)argv;
  fprintf(stderr, "q7mp: start-up not built yet\n");
  return 0;
}
