#include "server/sv_client_kick.h"

void SV_RequestKick(int, int, const char*) {}

bool SV_VirtualLobbyMode() {
  return false;
}
