#include "net/net_migration.h"

// Not built yet: no migration buffer and no loopback ring exist.
void NET_FreeMigrationBuffer() {}
void NET_ResetClientLoopback(int localClient) { (void)localClient; }
