#pragma once
// Host-migration state and the client loopback as the error recovery resets them.

#include "net/net_loopback.h"
#include "net/net_signature.h"
