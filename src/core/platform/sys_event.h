#pragma once
// The event ring between the window thread (and the console input) and the main thread's
// event loop and the key map from virtual keys to the engine's key codes.

#include <cstdint>

constexpr int SYS_EVENT_RING_SIZE = 256;
static_assert((SYS_EVENT_RING_SIZE & (SYS_EVENT_RING_SIZE - 1)) == 0, "ring index is a mask");

enum SysEventType : uint32_t {
  SE_NONE = 0,
  SE_KEY = 1,      // value = key code, value2 = 1 down / 0 up
  SE_CHAR = 2,     // value = character
  SE_CONSOLE = 3,  // data = zero-terminated line from malloc, length counts the terminator
  SE_ACTIVATE = 4, // value = 1 active, 0 inactive
  SE_IGNORED = 5,
};

struct SysEvent {
  uint32_t time;
  uint32_t type;
  uint32_t value;
  uint32_t value2;
  uint32_t dataLength;
  void* data;  // owned by the ring until popped, then by the consumer (free)
};

// Time 0 is stamped with Sys_GetTimeMs. A full ring drops (and frees) its oldest entry.
void Sys_PushEvent(uint32_t time, uint32_t type, uint32_t value, uint32_t value2,
                   uint32_t dataLength, void* data);
// The oldest event, or type SE_NONE stamped with the current time. A completed line of the
// console input becomes a console-line event here.
SysEvent Sys_PopEvent();
void Sys_ClearEvents();
// Queued entries (head - tail).
int Sys_EventCount();

// Key codes the map produces that other modules name.
constexpr int K_CONSOLE = 126;
constexpr int K_KP_5 = 186;
constexpr int K_MOUSE1 = 200;
constexpr int K_MWHEELDOWN = 205;
constexpr int K_MWHEELUP = 206;

constexpr int SYS_KEYMAP_ROWS = 146;
constexpr uint32_t SYS_KEY_EXTENDED_BIT = 1u << 24;  // in lParam, as the window messages carry it
constexpr uint32_t SYS_SCANCODE_CONSOLE = 0x29;       // the key left of "1" on every layout

// lParam carries the scan code in bits 16-23 and the extended-key flag in bit 24.
int Sys_MapKey(uint32_t lParam, int virtualKey);
// The same map with the text-typing state given (console or a UI text field has focus and the
// UI's alternate input is off): keypad digits and decimal then give 0.
int Sys_MapKeyTyping(uint32_t lParam, int virtualKey, bool typingText);
// The character of a key that is not in the table, as the current keyboard layout gives it
// (0 = none). The window layer installs the layout's mapper; the default is a US layout.
void Sys_SetVirtualKeyCharMapper(int (*mapper)(int virtualKey));

// Mouse movement bypasses the ring (the input module's counters); its buttons come as key events.
#include "core/input/mouse.h"
