#include "online/party/party.h"

// Not built yet: the party layer does not take part in error recovery.
void Party_HandleError(int level) { (void)level; }
