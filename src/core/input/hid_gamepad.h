#pragma once
// Libpad: PlayStation-4-class controllers (and their wireless adapter) read straight from
// their HID reports: discovery, one reader thread per device into a ring of decoded states,
// motion calibration, and vibration and light-bar commands through an output thread.

#include <cstdint>

constexpr int LIBPAD_PORT_COUNT = 8;
constexpr int LIBPAD_DEVICE_COUNT = 8;
constexpr int LIBPAD_MAX_CONTROLLERS = 4;
constexpr int LIBPAD_MAX_ADAPTERS = 4;
constexpr int LIBPAD_USER_SLOT_COUNT = 4;  // user slots 1..4
constexpr int LIBPAD_STATE_RING_SIZE = 64;
constexpr int LIBPAD_COMMAND_SIZE = 32;
constexpr int LIBPAD_OUTPUT_QUEUE_SIZE = 32;
constexpr int LIBPAD_REPORT_DECODE_MAX = 78;
constexpr int LIBPAD_BT_REPORT_SIZE = 78;
constexpr int LIBPAD_PATH_MAX = 256;
constexpr uint32_t LIBPAD_DISCOVERY_INTERVAL_MSEC = 500;

// Results (u32; negative as i32).
constexpr uint32_t LIBPAD_OK = 0;
constexpr uint32_t LIBPAD_ERROR_INVALID_ARGUMENT = 0x80920001;
constexpr uint32_t LIBPAD_ERROR_INVALID_HANDLE = 0x80920003;
constexpr uint32_t LIBPAD_ERROR_ALREADY_OPENED = 0x80920004;
constexpr uint32_t LIBPAD_ERROR_NOT_INITIALIZED = 0x80920005;
constexpr uint32_t LIBPAD_ERROR_FATAL = 0x809200FF;
// Internal results.
constexpr uint32_t LIBPAD_ERR_SLOT_IN_USE = 0x80010001;
constexpr uint32_t LIBPAD_ERR_BAD_HANDLE = 0x80010002;  // also a lock not ready, a bad calibration
constexpr uint32_t LIBPAD_ERR_NO_MEMORY = 0x80010004;
constexpr uint32_t LIBPAD_ERR_REPORT_TOO_SHORT = 0x80010028;
constexpr uint32_t LIBPAD_ERR_HID_CALL = 0x8001002B;
constexpr uint32_t LIBPAD_ERR_NO_ENTRY = 0x8001002D;
constexpr uint32_t LIBPAD_ERR_THREAD_TABLE_FULL = 0x80010037;

// Supported hardware.
constexpr uint16_t LIBPAD_VENDOR_SONY = 0x054C;
constexpr uint16_t LIBPAD_PRODUCT_CONTROLLER = 0x05C4;
constexpr uint16_t LIBPAD_PRODUCT_CONTROLLER_2 = 0x09CC;
constexpr uint16_t LIBPAD_PRODUCT_ADAPTER = 0x0BA0;
constexpr uint32_t LIBPAD_MIN_CONTROLLER_VERSION = 23;
constexpr uint32_t LIBPAD_MIN_READER_VERSION = 19;
constexpr uint16_t LIBPAD_MIN_FIRMWARE = 0x3100;

// Button bits of PadState.
constexpr uint32_t PAD_BUTTON_SHARE = 0x00000001;
constexpr uint32_t PAD_BUTTON_L3 = 0x00000002;
constexpr uint32_t PAD_BUTTON_R3 = 0x00000004;
constexpr uint32_t PAD_BUTTON_OPTIONS = 0x00000008;
constexpr uint32_t PAD_BUTTON_UP = 0x00000010;
constexpr uint32_t PAD_BUTTON_RIGHT = 0x00000020;
constexpr uint32_t PAD_BUTTON_DOWN = 0x00000040;
constexpr uint32_t PAD_BUTTON_LEFT = 0x00000080;
constexpr uint32_t PAD_BUTTON_L2 = 0x00000100;
constexpr uint32_t PAD_BUTTON_R2 = 0x00000200;
constexpr uint32_t PAD_BUTTON_L1 = 0x00000400;
constexpr uint32_t PAD_BUTTON_R1 = 0x00000800;
constexpr uint32_t PAD_BUTTON_TRIANGLE = 0x00001000;
constexpr uint32_t PAD_BUTTON_CIRCLE = 0x00002000;
constexpr uint32_t PAD_BUTTON_CROSS = 0x00004000;
constexpr uint32_t PAD_BUTTON_SQUARE = 0x00008000;
constexpr uint32_t PAD_BUTTON_PS = 0x00010000;
constexpr uint32_t PAD_BUTTON_TOUCHPAD = 0x00100000;

struct PadTouch {
  uint8_t id;
  uint8_t reserved;
  uint16_t x;
  uint16_t y;
};
static_assert(sizeof(PadTouch) == 6);

struct PadState {
  uint32_t buttons;
  uint8_t leftX, leftY, rightX, rightY;  // 128 centre, Y grows downward
  uint8_t leftTrigger, rightTrigger;
  uint8_t reserved0[2];
  float orientation[4];
  float acceleration[3];
  float angularVelocity[3];
  uint8_t touchCount;
  uint8_t reserved1;
  PadTouch touches[2];
  uint16_t sensorTime;   // report bytes 9-10
  uint8_t sensorByte;    // report byte 11
  uint8_t status;        // report byte 29, low 7 bits
  uint8_t reserved2[6];
  uint8_t connected;
  uint8_t reserved3[3];
  uint64_t timestamp;  // microseconds
  uint8_t openCount;
  uint8_t reserved4[31];
};
static_assert(sizeof(PadState) == 120);
static_assert(__builtin_offsetof(PadState, orientation) == 12);
static_assert(__builtin_offsetof(PadState, touchCount) == 52);
static_assert(__builtin_offsetof(PadState, connected) == 76);
static_assert(__builtin_offsetof(PadState, timestamp) == 80);

struct PadInformation {
  float touchPixelDensity;
  uint16_t touchResolutionX;
  uint16_t touchResolutionY;
  uint8_t leftStickDeadZone;
  uint8_t rightStickDeadZone;
  uint8_t reserved;
  uint8_t openCount;
  uint8_t connected;
  uint8_t reserved1[15];
};
static_assert(sizeof(PadInformation) == 28);

// The device layer: the platform's HID devices, or a test's synthetic ones.
struct LibpadCaps {
  int inputReportLength;  // bytes, report id included
  int outputReportLength;
  int featureReportLength;
  struct Value {
    uint8_t reportId;
    uint16_t usagePage;
    uint16_t usage;
    uint16_t reportCount;
  };
  static constexpr int VALUE_MAX = 64;
  int featureValueCount;
  Value featureValues[VALUE_MAX];
};

struct LibpadIo {
  // Present HID device paths; the count found (at most max).
  int (*enumerate)(char (*paths)[LIBPAD_PATH_MAX], int max);
  intptr_t (*open)(const char* path);  // negative on failure
  bool (*getAttributes)(intptr_t device, uint16_t* vendor, uint16_t* product, uint16_t* version);
  bool (*getCaps)(intptr_t device, LibpadCaps* caps);
  // buffer[0] holds the report id; the byte count, or negative on failure.
  int (*getFeature)(intptr_t device, uint8_t* buffer, int size);
  int (*setFeature)(intptr_t device, const uint8_t* buffer, int size);
  // Waits at most timeoutMsec: the byte count, 0 when nothing came, negative on failure.
  int (*read)(intptr_t device, uint8_t* buffer, int size, int timeoutMsec);
  int (*write)(intptr_t device, const uint8_t* buffer, int size);
  void (*close)(intptr_t device);
};
// Null restores the platform's HID devices. Only while the library is stopped.
void Libpad_SetIo(const LibpadIo* io);

uint32_t Libpad_Init();
void Libpad_Term();
bool Libpad_IsStarted();
uint32_t Libpad_Open(uint32_t userSlot, uint32_t type, uint32_t index);
uint32_t Libpad_Close(uint32_t handle);
uint32_t Libpad_ReadState(uint32_t handle, PadState* state);
uint32_t Libpad_GetControllerInformation(uint32_t handle, PadInformation* information);
uint32_t Libpad_SetVibration(uint32_t handle, uint8_t first, uint8_t second);
