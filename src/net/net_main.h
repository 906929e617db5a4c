#pragma once
// The network layer's sockets, loopback rings and reliable message pump as the frame uses
// them.

#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "net/net_socket.h"
