/*
 * Passes window and console input to the event loop through a locked ring, and turns virtual keys
 * into engine key codes. Events are popped in the order they were pushed, and when the ring is
 * empty the pop turns a waiting console line into an event. The pop calls the push and the console
 * input while it holds CRITSECT_EVENT_RING, so that section must let its owner enter again. Key
 * mapping reads a table built at compile time and falls back to a character mapper.
 */
#include "core/platform/sys_event.h"

#include <cstdlib>
#include <cstring>

#include "client/cl_error.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "platform/window_sdl.h"
#include "ui/lui/lui.h"

constexpr uint32_t SYS_EVENT_RING_MASK = SYS_EVENT_RING_SIZE - 1;

// Head and tail count up without wrapping into the ring; entry = counter & mask.
static struct {
  SysEvent ring[SYS_EVENT_RING_SIZE];
  uint32_t head;
  uint32_t tail;
  int (*charMapper)(int virtualKey);
} s_event;

void Sys_PushEvent(uint32_t time, uint32_t type, uint32_t value, uint32_t value2,
                   uint32_t dataLength, void* data) {
  Sys_EnterCriticalSection(CRITSECT_EVENT_RING);
  // The unsigned difference stays right when the counters overflow. With head 300 and tail 44 the
  // ring holds 256 entries and both counters select slot 44, so the oldest data must be freed
  // before the new event overwrites it.
  if (s_event.head - s_event.tail >= static_cast<uint32_t>(SYS_EVENT_RING_SIZE)) {
    SysEvent& oldest = s_event.ring[s_event.tail & SYS_EVENT_RING_MASK];
    free(oldest.data);
    oldest.data = nullptr;
    s_event.tail++;
  }
  SysEvent& e = s_event.ring[s_event.head & SYS_EVENT_RING_MASK];
  e.time = time ? time : Sys_GetTimeMs();
  e.type = type;
  e.value = value;
  e.value2 = value2;
  e.dataLength = dataLength;
  e.data = data;
  s_event.head++;
  Sys_LeaveCriticalSection(CRITSECT_EVENT_RING);
}

// Runs under the caller's lock and leaves out untouched when the ring is empty.
static bool Sys_TakeEvent(SysEvent* out) {
  if (s_event.head == s_event.tail) return false;
  SysEvent& e = s_event.ring[s_event.tail & SYS_EVENT_RING_MASK];
  *out = e;
  // The consumer now owns the data, so the slot must not keep a pointer to it.
  e.data = nullptr;
  s_event.tail++;
  return true;
}

SysEvent Sys_PopEvent() {
  SysEvent e = {};
  Sys_EnterCriticalSection(CRITSECT_EVENT_RING);
  if (!Sys_TakeEvent(&e)) {
    // Console input is asked for once the queued events have run out, which keeps it behind them.
    if (const char* line = Sys_ConsoleInput()) {
      // The line sits in a buffer that the next taken line overwrites, so the event gets a heap
      // copy that its consumer can free.
      size_t length = strlen(line) + 1;
      char* copy = static_cast<char*>(malloc(length));
      memcpy(copy, line, length);
      Sys_PushEvent(0, SE_CONSOLE, 0, 0, static_cast<uint32_t>(length), copy);
    }
    if (!Sys_TakeEvent(&e)) {
      e = {};
      e.time = Sys_GetTimeMs();
    }
  }
  Sys_LeaveCriticalSection(CRITSECT_EVENT_RING);
  return e;
}

void Sys_ClearEvents() {
  Sys_EnterCriticalSection(CRITSECT_EVENT_RING);
  // No consumer has received these events, so their data is freed here; head stays as it is and
  // tail catches up with it.
  for (; s_event.tail != s_event.head; s_event.tail++) {
    SysEvent& e = s_event.ring[s_event.tail & SYS_EVENT_RING_MASK];
    free(e.data);
    e.data = nullptr;
  }
  Sys_LeaveCriticalSection(CRITSECT_EVENT_RING);
}

int Sys_EventCount() {
  Sys_EnterCriticalSection(CRITSECT_EVENT_RING);
  int count = static_cast<int>(s_event.head - s_event.tail);
  Sys_LeaveCriticalSection(CRITSECT_EVENT_RING);
  return count;
}

// Key codes by virtual key: {normal, extended-key flag set}.
struct SysKeyMapRow {
  uint8_t normal;
  uint8_t extended;
};

// A code of 0 means no entry. The normal codes of 0x21 to 0x28, 0x2D and 0x2E repeat those of the
// keypad keys 0x60 to 0x69 and 0x6E, so a keypad key gives one code with or without Num Lock: 0x25
// and 0x64 both give 185. The extended code belongs to the separate key, 156 for 0x25.
static constexpr SysKeyMapRow Sys_BuildKeyMap(int vk) {
  if (vk == 0x01 || vk == 0x02) return {uint8_t(199 + vk), uint8_t(199 + vk)};
  if (vk >= 0x04 && vk <= 0x06) return {uint8_t(198 + vk), uint8_t(198 + vk)};
  switch (vk) {
    case 0x08: return {127, 127};
    case 0x09: return {9, 9};
    case 0x0C: return {186, 0};
    case 0x0D: return {13, 191};
    case 0x10: return {160, 160};
    case 0x11: return {159, 159};
    case 0x12: return {158, 158};
    case 0x13: return {153, 153};
    case 0x14: return {151, 151};
    case 0x1B: return {27, 27};
    case 0x20: return {32, 32};
    case 0x21: return {184, 164};
    case 0x22: return {190, 163};
    case 0x23: return {188, 166};
    case 0x24: return {182, 165};
    case 0x25: return {185, 156};
    case 0x26: return {183, 154};
    case 0x27: return {187, 157};
    case 0x28: return {189, 155};
    case 0x2D: return {192, 161};
    case 0x2E: return {193, 162};
    case 0x60: return {192, 192};
    case 0x61: return {188, 188};
    case 0x62: return {189, 189};
    case 0x63: return {190, 190};
    case 0x64: return {185, 185};
    case 0x65: return {186, 186};
    case 0x66: return {187, 187};
    case 0x67: return {182, 182};
    case 0x68: return {183, 183};
    case 0x69: return {184, 184};
    case 0x6A: return {198, 198};
    case 0x6B: return {196, 196};
    case 0x6D: return {195, 195};
    case 0x6E: return {193, 193};
    case 0x6F: return {194, 194};
    case 0x90: return {197, 197};
    default: break;
  }
  if (vk >= 0x30 && vk <= 0x39) return {uint8_t(vk), uint8_t(vk)};
  if (vk >= 0x41 && vk <= 0x5A) return {uint8_t(vk + 32), uint8_t(vk)};
  if (vk >= 0x70 && vk <= 0x7B) return {uint8_t(vk - 0x70 + 167), uint8_t(vk - 0x70 + 167)};
  return {0, 0};
}

struct SysKeyMap {
  SysKeyMapRow rows[SYS_KEYMAP_ROWS];
  constexpr SysKeyMap() : rows() {
    for (int vk = 0; vk < SYS_KEYMAP_ROWS; vk++) rows[vk] = Sys_BuildKeyMap(vk);
  }
};
static constexpr SysKeyMap s_keyMap;

// Latin-1 characters above 127 that have key codes of their own.
static const uint8_t s_highCharMap[][2] = {
    {0xB5, 128}, {0xBF, 129}, {0xDF, 130}, {0xE0, 131}, {0xE1, 132}, {0xE4, 133}, {0xE5, 134},
    {0xE6, 135}, {0xE7, 136}, {0xE8, 137}, {0xE9, 138}, {0xEC, 139}, {0xF1, 140}, {0xF2, 141},
    {0xF3, 142}, {0xF6, 143}, {0xF8, 144}, {0xF9, 145}, {0xFA, 146}, {0xFC, 147},
};

void Sys_SetVirtualKeyCharMapper(int (*mapper)(int virtualKey)) { s_event.charMapper = mapper; }

int Sys_MapKeyTyping(uint32_t lParam, int virtualKey, bool typingText) {
  uint32_t scanCode = (lParam >> 16) & 0xFF;
  // Tested before the table, so this physical key gives K_CONSOLE whatever virtual key the layout
  // assigns to it; an lParam of 0x00290000 carries scan code 0x29.
  if (scanCode == SYS_SCANCODE_CONSOLE) return K_CONSOLE;
  bool extended = (lParam & SYS_KEY_EXTENDED_BIT) != 0;
  if (virtualKey >= 1 && virtualKey < SYS_KEYMAP_ROWS) {
    const SysKeyMapRow& row = s_keyMap.rows[virtualKey];
    int key = extended ? row.extended : row.normal;
    bool keypadText = (virtualKey >= 0x60 && virtualKey <= 0x69) || virtualKey == 0x6E;
    if (typingText && !extended && keypadText) key = 0;  // only their characters arrive
    if (key) return key;
  }
  // Reached by keys with no code in the table and by the keypad text keys cleared above.
  int c = (s_event.charMapper ? s_event.charMapper : Plat_MapVirtualKeyToChar)(virtualKey);
  if (c < 128) return c;
  // A character from 128 up is replaced by its own key code where the list has one, 0xE9 by 138,
  // and is otherwise returned unchanged.
  for (const auto& pair : s_highCharMap) {
    if (pair[0] == c) return pair[1];
  }
  return c;
}

// Text is typed into a focused UI text field while the UI catches keys, else into the console.
static bool Sys_IsTypingText() {
  // While the UI catches keys its text field alone decides, and the console bit is ignored.
  int catchers = CL_GetKeyCatchers(0);
  bool typing = (catchers & (KEYCATCH_UI | KEYCATCH_UI_TEXT)) ? LUI_HasTextFieldFocus()
                                                              : (catchers & KEYCATCH_CONSOLE) != 0;
  return typing && !LUI_IsAlternateInput();
}

int Sys_MapKey(uint32_t lParam, int virtualKey) {
  return Sys_MapKeyTyping(lParam, virtualKey, Sys_IsTypingText());
}
