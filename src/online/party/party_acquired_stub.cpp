#include "online/party/party_lobby.h"

// Not built yet: a member leaves an acquired server through the lobby's own removal.
void Party_RemoveAcquiredServerMember(int) {}
