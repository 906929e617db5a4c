/*
 * Keeps SDL game controllers in a fixed set of slots and reports their state as button bits,
 * trigger bytes and stick values. Plat_GamepadUpdate drives it: it starts SDL's controller
 * subsystem on first use, refreshes the state, frees the slots of unplugged pads and opens new
 * ones. The getters read what that last update left, so it has to run regularly. All of it shares
 * s_gamepad, which has no lock.
 */
#include "platform/gamepad_sdl.h"

#include <SDL2/SDL.h>

constexpr uint16_t PLAT_VENDOR_SONY = 0x054C;
// Read by the engine's own HID library: SDL must not report them a second time.
static const uint16_t s_ownHidProducts[] = {0x05C4, 0x09CC, 0x0BA0};

// Maps SDL buttons to the bits of the reported state. Buttons not listed, such as the guide
// button, are not reported.
static const struct {
  SDL_GameControllerButton button;
  uint16_t bit;
} s_buttonBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
    {SDL_CONTROLLER_BUTTON_START, 0x0010},       {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},   {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
    {SDL_CONTROLLER_BUTTON_A, 0x1000},           {SDL_CONTROLLER_BUTTON_B, 0x2000},
    {SDL_CONTROLLER_BUTTON_X, 0x4000},           {SDL_CONTROLLER_BUTTON_Y, 0x8000},
};

// Main thread only.
static struct {
  // Remembers a failed start as well, so that the updates that follow do not try to start SDL
  // again each time.
  bool tried;
  bool up;
  SDL_GameController* slots[PLAT_GAMEPAD_SLOT_COUNT];
} s_gamepad;

bool Plat_GamepadInit() {
  if (s_gamepad.tried) return s_gamepad.up;
  s_gamepad.tried = true;
  // SIGINT and SIGTERM are the engine's (they quit it); SDL would turn them into a quit event
  // that nothing reads without a window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS4, "0");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5, "0");
  // No window needed: the state is brought up to date by Plat_GamepadUpdate, not by the
  // window thread's event pump.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  // State is polled, so controller and joystick events are turned off rather than left to fill a
  // queue.
  SDL_GameControllerEventState(SDL_IGNORE);
  SDL_JoystickEventState(SDL_IGNORE);
  s_gamepad.up = true;
  return true;
}

void Plat_GamepadShutdown() {
  if (!s_gamepad.up) return;
  // Controllers have to be closed while their subsystem still runs.
  for (SDL_GameController*& c : s_gamepad.slots) {
    if (c) SDL_GameControllerClose(c);
    c = nullptr;
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  s_gamepad.up = false;
  s_gamepad.tried = false;
}

static bool Plat_IsOwnHidDevice(int index) {
  // A product id has meaning just within its vendor, so the vendor is tested first.
  if (SDL_JoystickGetDeviceVendor(index) != PLAT_VENDOR_SONY) return false;
  uint16_t product = SDL_JoystickGetDeviceProduct(index);
  for (uint16_t p : s_ownHidProducts) {
    if (p == product) return true;
  }
  return false;
}

static bool Plat_IsOpen(SDL_JoystickID id) {
  // Compares instance ids because a device index can shift when pads come and go, while the
  // instance id stays with a pad as long as it is connected.
  for (SDL_GameController* c : s_gamepad.slots) {
    if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
  }
  return false;
}

void Plat_GamepadUpdate() {
  if (!Plat_GamepadInit()) return;
  SDL_GameControllerUpdate();
  // Closing comes before opening, so a slot freed here can be filled in the same update. Pads do
  // not move up: when slot 0 empties, the pad in slot 1 stays there and the next new pad gets slot
  // 0.
  for (SDL_GameController*& c : s_gamepad.slots) {
    if (c && !SDL_GameControllerGetAttached(c)) {
      SDL_GameControllerClose(c);
      c = nullptr;
    }
  }
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; i++) {
    if (!SDL_IsGameController(i) || Plat_IsOwnHidDevice(i) || Plat_IsOpen(SDL_JoystickGetDeviceInstanceID(i)))
      continue;
    // The first empty slot is used. With all slots full, or when the open fails, the pad stays out
    // and is tried again at the next update.
    for (SDL_GameController*& c : s_gamepad.slots) {
      if (c) continue;
      c = SDL_GameControllerOpen(i);
      break;
    }
  }
}

// Negating -32768 gives 32768, which does not fit 16 bits, so it becomes 32767.
static int16_t Plat_Flip(int16_t y) { return static_cast<int16_t>(y == -32768 ? 32767 : -y); }

// SDL triggers run 0..32767.
static uint8_t Plat_TriggerByte(int16_t value) {
  // The product is computed as int, so it cannot overflow: 32767 gives 255, and 16384 gives
  // 4177920 / 32767 = 127, rounded down.
  return static_cast<uint8_t>(value <= 0 ? 0 : (value * 255) / 32767);
}

bool Plat_GamepadGetState(int slot, PlatGamepadState* state) {
  if (slot < 0 || slot >= PLAT_GAMEPAD_SLOT_COUNT || !s_gamepad.up) return false;
  SDL_GameController* c = s_gamepad.slots[slot];
  // On false the caller's state is left untouched.
  if (!c || !SDL_GameControllerGetAttached(c)) return false;
  state->buttons = 0;
  for (const auto& b : s_buttonBits) {
    if (SDL_GameControllerGetButton(c, b.button)) state->buttons |= b.bit;
  }
  state->leftTrigger = Plat_TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  state->rightTrigger = Plat_TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  state->leftX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  state->leftY = Plat_Flip(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));  // SDL: down positive
  state->rightX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  state->rightY = Plat_Flip(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  return true;
}

bool Plat_GamepadIsPlayStation(int slot) {
  // Attachment is not tested here, so an unplugged pad still answers until the next update empties
  // its slot.
  if (slot < 0 || slot >= PLAT_GAMEPAD_SLOT_COUNT || !s_gamepad.up || !s_gamepad.slots[slot]) return false;
  switch (SDL_GameControllerGetType(s_gamepad.slots[slot])) {
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5: return true;
    default: return false;
  }
}

// SDL takes the low-frequency motor first, which is the left one here. A new call replaces the
// strengths of the last, so two zeros stop the rumble; without another call SDL ends it after 1000
// ms.
bool Plat_GamepadSetState(int slot, uint16_t leftMotor, uint16_t rightMotor) {
  if (slot < 0 || slot >= PLAT_GAMEPAD_SLOT_COUNT || !s_gamepad.up) return false;
  SDL_GameController* c = s_gamepad.slots[slot];
  if (!c) return false;
  // Held until the next call; the engine sends again at least every 25 ms while it rumbles.
  return SDL_GameControllerRumble(c, leftMotor, rightMotor, 1000) == 0;
}
