#pragma once
// The publisher's online service as the community rows ask about it.

// Not built yet: whether the controller's online service is connected (never).
bool Live_IsOnlineServiceConnected(int controller);
// Tests: the answer of the stand-in.
void Live_SetOnlineServiceConnectedForTest(bool connected);
