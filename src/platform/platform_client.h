#pragma once
// The machine's way out to the online services.

// Whether the internet can be reached: with a numeric IPv4 host, whether a UDP socket connects
// to it (connecting sends nothing, it only finds a route); otherwise whether the kernel's
// routing table has a default route that is up. Never waits on a name lookup.
bool PlatformClient_HasInternetRoute(const char* host, int port);
// Whether a routing table in the kernel's /proc/net/route form has a default route that is up.
bool PlatformClient_HasDefaultRoute(const char* routeTable);
