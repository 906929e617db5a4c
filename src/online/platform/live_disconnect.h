#pragma once
// The online layer's answer to a lost online connection.

// Not built yet: reports a lost online connection of the controller (text may be null).
void Live_HandleDisconnect(int controller, const char* text);
