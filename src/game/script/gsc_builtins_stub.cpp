#include "game/script/gsc_builtins.h"

// Not built yet: the game has no builtin tables, so scripts reach only the builtins that engine
// code registers itself after loading begins.
int GScr_RegisterAllFunctions(int, int* errorCode) {
  *errorCode = 0;
  return 0;
}

// Not built yet: no builtin methods either.
int GScr_RegisterAllMethods(int, int* errorCode) {
  *errorCode = 0;
  return 0;
}
