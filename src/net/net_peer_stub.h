#pragma once
// The peer network set-up, as the address code reads it.

#include "net/net_peer.h"
