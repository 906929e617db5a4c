#include "bgame/bg_shellshock.h"

// Not built yet: no shellshock file has filled a record.
static const ShellshockParms s_shellshockParms[BG_SHELLSHOCK_RECORDS] = {};

const ShellshockParms* BG_GetShellshockParms(int index) {
  if (index < 0 || index >= BG_SHELLSHOCK_RECORDS) index = 0;
  return &s_shellshockParms[index];
}
