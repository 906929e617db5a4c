#pragma once
// Connectionless packets from servers.

struct NetAdr;
struct NetMsg;

// Not built yet: the dispatcher of connectionless packets; msg is read from after the first
// line, whose words the main tokenizer holds.
bool CL_HandleConnectionlessPacket(int localClient, const NetAdr& from, NetMsg* msg);
