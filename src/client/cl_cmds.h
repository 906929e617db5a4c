#pragma once
// Console lines that no local command took, sent on to the connected server.

// Not built yet: queues the line as a reliable client command once connected.
void CL_ForwardCommandToServer(int localClient, const char* text);
