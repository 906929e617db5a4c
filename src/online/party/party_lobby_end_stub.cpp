#include "online/party/party.h"

// Not built yet: there is no lobby to end. Apart from the member stand-ins, which test
// programs replace with doubles of their own.
void Party_EndLobby() {}
