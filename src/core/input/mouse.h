#pragma once
// The mouse and the per-frame input step: movement counted on the window thread and handed to
// the client once a frame, buttons as key events, cursor placement, visibility and capture.

#include <cstdint>

constexpr uint32_t SYS_DVAR_INPUT_ENABLED = 0xA60A8932;
constexpr uint32_t SYS_DVAR_SYNTHETIC_CLICK = 0x7F0DE877;  // registered nowhere
constexpr int SYS_MOUSE_NO_POSITION = -100000;
constexpr int SYS_MOUSE_BUTTON_COUNT = 5;

void Sys_InitInput();
void Sys_InputFrame();
void Sys_ShutdownInput();
void Sys_ActivateMouse(int active);

// Window thread.
void Sys_MouseMove(int x, int y);
void Sys_MouseButtons(uint32_t time, int mask);

void Sys_GetCursorClientPos(int* x, int* y);
void Sys_SetCursorPos(int x, int y);
void Sys_RecenterCursor();
// Read by the window procedure when the cursor is over the client area.
void Sys_SetCursorVisible(int visible);
int Sys_GetCursorVisible();

bool Sys_IsInputEnabled();
bool Sys_IsMouseActive();

// The movement counters: added on the window thread, the consumed amount subtracted on the main
// thread, so that movement arriving in between is kept.
void Sys_GetMouseCounters(int* dx, int* dy);
void Sys_ConsumeMouseCounters(int dx, int dy);
void Sys_SetLastCursorPos(int x, int y);
