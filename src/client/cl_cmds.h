#pragma once
// Console lines that no local command took, sent on to the connected server.

// Queues the line as a reliable client command in state 5 or more, unless it is a '+' or
// '-' line.
void CL_ForwardCommandToServer(int localClient, const char* text);
