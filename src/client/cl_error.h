#pragma once
// The client on the error path and its key catchers.

constexpr int KEYCATCH_CONSOLE = 0x1;
constexpr int KEYCATCH_UI = 0x10;
constexpr int KEYCATCH_UI_TEXT = 0x40;

// Not built yet: sets the disconnect-requested flag and queues the client's disconnect notice.
void CL_DisconnectNotify();
// Not built yet: whether the client user interface runs on the main thread.
bool CL_IsUIActiveOnMainThread();
// Not built yet: clears the screen update's running flag.
void CL_ClearScreenUpdateRunning();
// The key focus flags of a local client (console 0x1, menus 0x10, Lua UI 0x40).
int CL_GetKeyCatchers(int localClient);
