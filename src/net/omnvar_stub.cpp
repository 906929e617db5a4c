/*
 * Serves definitions from an array the caller installs, with the counts of its three blocks giving
 * the index ranges and widths.
 */
#include "net/omnvar.h"

#include "net/msg.h"

// Not built yet: no omnvar table is loaded; tests install definitions directly.
static struct {
  const OmnvarDef* defs;
  int global;
  int client;
  int playerState;
} s_omnvar;

const OmnvarDef* Omnvar_GetDef(int index) {
  int count = s_omnvar.global + s_omnvar.client + s_omnvar.playerState;
  return index >= 0 && index < count ? &s_omnvar.defs[index] : nullptr;
}

int Omnvar_GetGlobalCount() { return s_omnvar.global; }
int Omnvar_GetClientCount() { return s_omnvar.client; }
int Omnvar_GetPlayerStateCount() { return s_omnvar.playerState; }
int Omnvar_GetPlayerStateStartIndex() { return s_omnvar.global + s_omnvar.client; }

// The highest index is n - 1, so 10 global and 5 per-client omnvars need the width of 14.
int Omnvar_GetIndexBits() {
  int n = Omnvar_GetPlayerStateStartIndex();
  return n > 0 ? MSG_BitsForValue(static_cast<uint32_t>(n - 1)) : 0;
}

int Omnvar_GetPlayerStateIndexBits() {
  return s_omnvar.playerState > 0 ? MSG_BitsForValue(static_cast<uint32_t>(s_omnvar.playerState - 1)) : 0;
}

void Omnvar_SetDefinitionsForTest(const OmnvarDef* defs, int globalCount, int clientCount,
                                  int playerStateCount) {
  // The array is not copied: it must outlive its use here and already be sorted by block.
  s_omnvar.defs = defs;
  s_omnvar.global = globalCount;
  s_omnvar.client = clientCount;
  s_omnvar.playerState = playerStateCount;
}
