/*
 * Finds HID controllers, reads them on background threads and serves their newest state through
 * handles. A discovery thread opens new paths and starts a reader thread for a direct controller
 * or an adapter; readers decode reports into the port their device is attached to, and an output
 * thread writes queued commands. API calls work on ports, so a slot can be opened before or after
 * its device appears. portLock guards ports, deviceLock the device table and parked paths,
 * queueLock the command lists; queueLock may be taken under portLock, while portLock and
 * deviceLock are not held together.
 */
#include "core/input/hid_gamepad.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>

#include "core/input/hid_report.h"
#include "core/platform/sys_time.h"
#include "platform/hidraw.h"
#include "platform/thread.h"

constexpr uint32_t LIBPAD_INITIAL_REPORT_FLAGS = 9;
// Part of the initial flags (9 & 8 is 8), so an opened port reports motion from the start if its
// device is calibrated.
constexpr uint32_t LIBPAD_REPORT_FLAG_MOTION = 0x8;
constexpr uint16_t LIBPAD_TOUCH_NEW_FIRMWARE = 8784;
constexpr uint8_t LIBPAD_STICK_DEAD_ZONE = 13;
constexpr int LIBPAD_READ_TIMEOUT_MSEC = 100;  // keeps a blocked read from holding up the stop
constexpr int LIBPAD_READ_SLEEP_MSEC = 2;
constexpr int LIBPAD_STOP_DRAIN_MSEC = 500;
constexpr int LIBPAD_REMEMBERED_PATHS = 32;
constexpr int LIBPAD_ENUMERATE_MAX = 64;
constexpr int LIBPAD_REPORT_BUFFER = 512;
constexpr int LIBPAD_ADAPTER_STATUS_BYTE = 31;
constexpr uint8_t LIBPAD_ADAPTER_NO_CONTROLLER = 0x04;
constexpr int LIBPAD_FEATURE_ADAPTER_FIRMWARE = 0xE1;
constexpr int LIBPAD_FEATURE_ADAPTER_IDS = 0xE3;
constexpr int LIBPAD_FEATURE_ADAPTER_IDS_SIZE = 5;

// Row userSlot - 1 is copied into the port at open, so a device that attaches later still gets the
// light of its slot.
static const uint8_t s_slotColours[LIBPAD_USER_SLOT_COUNT][3] = {
    {0, 0, 64}, {64, 0, 0}, {0, 64, 0}, {32, 0, 32}};

// Joins two halves that come and go separately: the handle side, set by Libpad_Open, and the
// device side, set by Libpad_AttachPort. Either may be there without the other.
struct PadPort {
  uint8_t used;  // a device is behind the port
  // Counts opens since the start; Libpad_Close does not lower it.
  uint8_t openCount;
  uint32_t handle;  // 0: not open
  // Index of the device entry plus 1, so 0 can mean none.
  uint32_t devicePort;
  uint32_t userSlot;
  uint32_t deviceVersion;
  uint32_t reportFlags;
  PadFirmwareInfo firmware;
  uint16_t touchDensity;  // x100
  uint16_t touchResolutionX;
  uint16_t touchResolutionY;
  uint8_t leftDeadZone;
  uint8_t rightDeadZone;
  PadCalibration calibration;
  PadBiasEstimator estimator;
  float orientation[4];
  uint32_t reportCount;
  PadState ring[LIBPAD_STATE_RING_SIZE];
  int writeIndex, count, readIndex;
  // Points into ring, or is null until the first report after an attach.
  const PadState* newest;
  // Vibration: one command on its way to the device, and the newest one waiting behind it.
  uint8_t vibration[2][LIBPAD_COMMAND_SIZE];
  bool vibrationPending;
  bool vibrationNext;
  uint8_t light[3];
};

// An entry belongs to the reader thread with the same index, which frees it at the end. A
// controller reached through an adapter has an entry but no thread: the adapter's reader owns it.
struct PadDevice {
  bool inUse;
  bool isAdapter;
  // Shares the adapter's file, which must not be closed with this entry.
  bool throughAdapter;
  bool duplicate;
  // An adapter whose reader has not yet looked at its first report: until then controllers
  // wait, so that one connected through it is not taken over a cable first.
  std::atomic<bool> adapterPending;
  char* path;  // heap copy
  uint32_t portNumber;  // index + 1
  intptr_t file;
  uint16_t vendor, product;
  uint32_t version;
  uint8_t address[6];
  PadFirmwareInfo firmware;
  LibpadCaps caps;
  uint32_t generation;  // tells a reused entry from the one a queued command was meant for
};

struct LibpadParked {
  char path[LIBPAD_PATH_MAX];  // empty: a free entry
  uint8_t address[6];
};

// Sits in one list at a time, the free list or the queue, both linked through next.
struct LibpadCommand {
  int device;
  uint32_t generation;
  int completionPort;  // the port whose vibration this is, or -1
  uint8_t data[LIBPAD_COMMAND_SIZE];
  LibpadCommand* next;
};

struct LibpadThread {
  std::thread thread;
  std::atomic<bool> done;
  // Set while there is a thread to join. Touched by the discovery thread, and by Libpad_Term once
  // that has ended.
  bool used;
};

static struct {
  const LibpadIo* io;
  std::atomic<bool> started;
  std::atomic<bool> locksReady;
  std::recursive_mutex portLock;    // the library lock
  std::recursive_mutex deviceLock;
  std::mutex queueLock;
  // Separate flags for discovery, readers and output let Libpad_Term stop them one after the
  // other.
  std::atomic<bool> discoveryRunning;
  // The discovery thread sleeps out its interval on this; the stop wakes it.
  std::mutex discoveryLock;
  std::condition_variable discoveryWake;
  std::atomic<bool> readersRunning;
  std::atomic<bool> outputRunning;
  std::thread discovery;
  std::thread output;
  // Counts queued commands; the stop adds one release with no command behind it.
  std::counting_semaphore<LIBPAD_OUTPUT_QUEUE_SIZE> outputSemaphore{0};  // "LibpadOutput"
  LibpadThread readers[LIBPAD_DEVICE_COUNT];
  PadPort ports[LIBPAD_PORT_COUNT];
  PadDevice devices[LIBPAD_DEVICE_COUNT];
  // Not reset by Libpad_Init, so a handle from the previous run is not handed out again at once.
  uint32_t sequence;
  uint32_t generation;
  // Parked paths of controllers already in use by another connection, with their address.
  LibpadParked pairing[LIBPAD_REMEMBERED_PATHS];
  LibpadParked unsupported[LIBPAD_REMEMBERED_PATHS];
  LibpadCommand commands[LIBPAD_OUTPUT_QUEUE_SIZE];
  LibpadCommand* freeCommands;
  LibpadCommand* queueHead;
  LibpadCommand* queueTail;
} s_pad;

// The platform's devices.
static bool Libpad_PlatCaps(intptr_t device, LibpadCaps* caps) {
  PlatHidCaps plat;
  if (!Plat_HidGetCaps(device, &plat)) return false;
  caps->inputReportLength = plat.inputReportLength;
  caps->outputReportLength = plat.outputReportLength;
  caps->featureReportLength = plat.featureReportLength;
  // Extra values are cut off here, or the loop would write past featureValues.
  caps->featureValueCount = plat.featureValueCount < LibpadCaps::VALUE_MAX ? plat.featureValueCount : LibpadCaps::VALUE_MAX;
  for (int i = 0; i < caps->featureValueCount; i++) {
    const PlatHidValueCap& v = plat.featureValues[i];
    caps->featureValues[i] = {v.reportId, v.usagePage, v.usage, v.reportCount};
  }
  return true;
}

// Initialised by position, so the order has to follow the members of LibpadIo. Libpad_PlatCaps is
// needed in between because the platform has its own capability struct.
static const LibpadIo s_hidrawIo = {
    Plat_HidEnumerate, Plat_HidOpen, Plat_HidGetAttributes, Libpad_PlatCaps, Plat_HidGetFeature,
    Plat_HidSetFeature, Plat_HidRead, Plat_HidWrite, Plat_HidClose,
};

static const LibpadIo& Libpad_Io() { return s_pad.io ? *s_pad.io : s_hidrawIo; }

void Libpad_SetIo(const LibpadIo* io) {
  // Ignored while running, because the threads call Libpad_Io without a lock.
  if (!s_pad.started) s_pad.io = io;
}

bool Libpad_IsStarted() { return s_pad.started; }

// Output queue.

static void Libpad_ResetQueue() {
  s_pad.freeCommands = nullptr;
  // Linked from the back so that commands[0] ends up at the head. No lock is taken, so this must
  // run while no thread uses the lists.
  for (int i = LIBPAD_OUTPUT_QUEUE_SIZE - 1; i >= 0; i--) {
    s_pad.commands[i].next = s_pad.freeCommands;
    s_pad.freeCommands = &s_pad.commands[i];
  }
  s_pad.queueHead = s_pad.queueTail = nullptr;
}

// Copies the command, so the caller's buffer may go at once. It does not wait for room: with no
// free entry it returns LIBPAD_ERR_NO_MEMORY and the command is lost.
static uint32_t Libpad_QueueCommand(int device, const uint8_t* data, int completionPort) {
  std::unique_lock<std::mutex> lock(s_pad.queueLock);
  LibpadCommand* c = s_pad.freeCommands;
  if (!c) return LIBPAD_ERR_NO_MEMORY;
  s_pad.freeCommands = c->next;
  c->device = device;
  c->generation = s_pad.devices[device].generation;
  c->completionPort = completionPort;
  memcpy(c->data, data, LIBPAD_COMMAND_SIZE);
  c->next = nullptr;
  if (s_pad.queueTail) s_pad.queueTail->next = c;
  else s_pad.queueHead = c;
  s_pad.queueTail = c;
  lock.unlock();
  // One release per command, made after the entry is linked so that the woken output thread finds
  // it.
  s_pad.outputSemaphore.release();
  return LIBPAD_OK;
}

static bool Libpad_QueueEmpty() {
  std::lock_guard<std::mutex> lock(s_pad.queueLock);
  return s_pad.queueHead == nullptr;
}

// Returns the entry to the free list before the slow write, so the pool is not held up by the
// device. False means an empty queue, as after the stop's extra release.
static bool Libpad_TakeCommand(LibpadCommand* out) {
  std::lock_guard<std::mutex> lock(s_pad.queueLock);
  LibpadCommand* c = s_pad.queueHead;
  if (!c) return false;
  s_pad.queueHead = c->next;
  // Otherwise the next Libpad_QueueCommand would link behind an entry that is already on the free
  // list.
  if (!s_pad.queueHead) s_pad.queueTail = nullptr;
  *out = *c;
  c->next = s_pad.freeCommands;
  s_pad.freeCommands = c;
  return true;
}

// Turns the 1-based number back into an index: 3 gives 2, and a port without a device gives -1.
static int Libpad_PortDevice(const PadPort& port) {
  return port.used && port.devicePort ? static_cast<int>(port.devicePort) - 1 : -1;
}

// A vibration command completed: the one waiting behind it goes next.
static void Libpad_CompleteVibration(int portIndex) {
  std::lock_guard<std::recursive_mutex> lock(s_pad.portLock);
  PadPort& port = s_pad.ports[portIndex];
  int device = Libpad_PortDevice(port);
  if (port.vibrationNext && device >= 0) {
    memcpy(port.vibration[0], port.vibration[1], LIBPAD_COMMAND_SIZE);
    port.vibrationNext = false;
    // vibrationPending stays true on this return, since vibration[0] is on its way again. If
    // queuing fails, both flags are cleared below and the next Libpad_SendVibration starts afresh.
    if (Libpad_QueueCommand(device, port.vibration[0], portIndex) == LIBPAD_OK) return;
  }
  port.vibrationPending = false;
  port.vibrationNext = false;
}

static void Libpad_WriteCommand(const LibpadCommand& c) {
  uint8_t report[LIBPAD_REPORT_BUFFER];
  {
    // Held through the write: a reader that ends meanwhile cannot close the file under it.
    std::lock_guard<std::recursive_mutex> lock(s_pad.deviceLock);
    const PadDevice& d = s_pad.devices[c.device];
    int written = 0;
    // A command for a device that has gone, or whose entry has a new owner, is dropped silently.
    if (d.inUse && d.generation == c.generation && d.file >= 0 &&
        Libpad_BuildOutputReport(c.data, d.caps.outputReportLength, report, sizeof(report), &written) == LIBPAD_OK)
      Libpad_Io().write(d.file, report, written);
  }
  // Runs even when nothing was written, or the port would stay pending and send no more vibration.
  // It takes portLock, so the device lock is released first.
  if (c.completionPort >= 0) Libpad_CompleteVibration(c.completionPort);
}

static void Libpad_OutputThread() {
  Plat_SetThreadPriority(Plat_CurrentThreadId(), 15);
  for (;;) {
    s_pad.outputSemaphore.acquire();
    LibpadCommand c;
    bool have = Libpad_TakeCommand(&c);
    if (have) Libpad_WriteCommand(c);
    if (!have && !s_pad.outputRunning) return;  // stopping, and the queue is drained
  }
}

// Commands.

static void Libpad_MakeCommand(uint8_t* c, uint8_t flags) {
  // Starts from zeros, so the bytes a caller does not fill are sent as 0.
  memset(c, 0, LIBPAD_COMMAND_SIZE);
  c[0] = 5;
  c[1] = flags;
}

// Port -1 keeps this out of the vibration chain. The result is not looked at, so a full queue
// drops the stop.
static void Libpad_SendStop(int device) {
  uint8_t c[LIBPAD_COMMAND_SIZE];
  Libpad_MakeCommand(c, 0);
  c[2] = 3;
  Libpad_QueueCommand(device, c, -1);
}

// Folds fast calls together: if A is on its way when B and then C arrive, C overwrites B in the
// second buffer and the device gets A, then C. The caller holds portLock.
static void Libpad_SendVibration(int portIndex, uint8_t motor4, uint8_t motor5) {
  PadPort& port = s_pad.ports[portIndex];
  int device = Libpad_PortDevice(port);
  if (device < 0) return;
  int buffer = port.vibrationPending ? 1 : 0;
  Libpad_MakeCommand(port.vibration[buffer], LIBPAD_COMMAND_VIBRATION);
  port.vibration[buffer][4] = motor4;
  port.vibration[buffer][5] = motor5;
  if (port.vibrationPending) {
    port.vibrationNext = true;
    return;
  }
  // Marked pending only if queued; after a failure the next call uses buffer 0 again.
  if (Libpad_QueueCommand(device, port.vibration[0], portIndex) == LIBPAD_OK) port.vibrationPending = true;
}

// Runs when the two halves of a port meet, from Libpad_Open or Libpad_AttachPort, whichever comes
// second. It brings the motors to rest and sets the light.
static void Libpad_SendOpenCommands(int portIndex) {
  PadPort& port = s_pad.ports[portIndex];
  int device = Libpad_PortDevice(port);
  if (device < 0) return;
  Libpad_SendVibration(portIndex, 0, 0);
  uint8_t c[LIBPAD_COMMAND_SIZE];
  Libpad_MakeCommand(c, LIBPAD_COMMAND_LIGHT);
  memcpy(c + 6, port.light, 3);
  Libpad_QueueCommand(device, c, -1);
}

// Ports.

static void Libpad_ClearPortDevice(PadPort& port) {
  // Handle, user slot, open count and light are left alone, so an open port survives an unplugged
  // device and takes the next one under the same handle.
  port.used = 0;
  port.devicePort = 0;
  port.deviceVersion = 0;
  port.writeIndex = port.count = port.readIndex = 0;
  // With newest null, Libpad_ReadState returns the neutral state instead of the departed device's
  // last one.
  port.newest = nullptr;
  port.vibrationPending = port.vibrationNext = false;
  port.touchDensity = 4220;
  port.touchResolutionX = 1920;
  port.touchResolutionY = 754;
  port.leftDeadZone = port.rightDeadZone = LIBPAD_STICK_DEAD_ZONE;
  memset(&port.calibration, 0, sizeof(port.calibration));
}

// A reader attaches its device: a port that is open but has no device first.
static uint32_t Libpad_AttachPort(int device, const PadCalibration* calibration) {
  std::lock_guard<std::recursive_mutex> lock(s_pad.portLock);
  int chosen = -1;
  // The first pass wants a port with a handle; the second takes one without, which then waits for
  // Libpad_Open. With ports 0 and 1 free and only port 1 open, port 1 is chosen.
  for (int pass = 0; pass < 2 && chosen < 0; pass++) {
    for (int i = 0; i < LIBPAD_PORT_COUNT; i++) {
      const PadPort& p = s_pad.ports[i];
      if (!p.used && (pass == 1 || p.handle)) {
        chosen = i;
        break;
      }
    }
  }
  if (chosen < 0) return LIBPAD_ERR_NO_ENTRY;
  PadPort& port = s_pad.ports[chosen];
  const PadDevice& d = s_pad.devices[device];
  Libpad_ClearPortDevice(port);
  port.used = 1;
  port.devicePort = d.portNumber;
  port.deviceVersion = d.version;
  port.firmware = d.firmware;
  // Firmware from 8784 up gets a density of 44.86 and 942 rows, older firmware 42.20 and 754.
  bool newer = d.firmware.firmwareVersion >= LIBPAD_TOUCH_NEW_FIRMWARE;
  port.touchDensity = newer ? 4486 : 4220;
  port.touchResolutionY = newer ? 942 : 754;
  if (calibration) port.calibration = *calibration;
  Libpad_ResetBiasEstimator(&port.estimator);
  port.orientation[0] = port.orientation[1] = port.orientation[2] = 0.0f;
  port.orientation[3] = 1.0f;
  // Starts the uncalibrated span of Libpad_PushState again for the new device.
  port.reportCount = 0;
  if (port.handle) Libpad_SendOpenCommands(chosen);
  return LIBPAD_OK;
}

// Must run before Libpad_FreeDevice: the port names its device by index, and a freed entry can be
// reused at once.
static void Libpad_ReleasePort(int device) {
  std::lock_guard<std::recursive_mutex> lock(s_pad.portLock);
  for (PadPort& port : s_pad.ports) {
    if (Libpad_PortDevice(port) == device) Libpad_ClearPortDevice(port);
  }
}

// A device has at most one port, so the loop returns after the first match. Reports from a device
// without a port are dropped.
static void Libpad_PushState(int device, const PadRawReport& raw) {
  std::lock_guard<std::recursive_mutex> lock(s_pad.portLock);
  for (PadPort& port : s_pad.ports) {
    if (Libpad_PortDevice(port) != device) continue;
    PadState& s = port.ring[port.writeIndex];
    memset(&s, 0, sizeof(s));
    s.buttons = raw.buttons;
    s.leftX = raw.sticks[0];
    s.leftY = raw.sticks[1];
    s.rightX = raw.sticks[2];
    s.rightY = raw.sticks[3];
    s.leftTrigger = raw.triggers[0];
    s.rightTrigger = raw.triggers[1];
    s.sensorTime = raw.sensorTime;
    s.sensorByte = raw.sensorByte;
    s.status = raw.status;
    s.touchCount = raw.touchCount;
    memcpy(s.touches, raw.touches, sizeof(s.touches));
    s.connected = 1;
    s.timestamp = Sys_GetTimeUs();
    port.reportCount++;
    // The first LIBPAD_UNCALIBRATED_REPORTS reports carry a fixed pose: no rotation, and an
    // acceleration of 1 on Y.
    if (port.reportCount <= LIBPAD_UNCALIBRATED_REPORTS) {
      port.orientation[0] = port.orientation[1] = port.orientation[2] = 0.0f;
      port.orientation[3] = 1.0f;
      s.acceleration[1] = 1.0f;
    } else {
      // The estimator gets the raw gyro values and the port's calibration before that calibration
      // is applied to this same report.
      Libpad_BiasEstimatorAdd(&port.estimator, &port.calibration, raw.gyro);
      Libpad_CalibrateMotion(port.calibration, raw, s.acceleration, s.angularVelocity);
    }
    memcpy(s.orientation, port.orientation, sizeof(s.orientation));
    port.newest = &s;
    // Wraps round, so once the ring is full the oldest entry is overwritten next.
    port.writeIndex = (port.writeIndex + 1) % LIBPAD_STATE_RING_SIZE;
    if (port.count < LIBPAD_STATE_RING_SIZE) port.count++;
    return;
  }
}

// Device entries.

static void Libpad_ClearDevice(PadDevice& d) {
  d.inUse = d.isAdapter = d.throughAdapter = d.duplicate = false;
  d.adapterPending = false;
  // Drops the pointer without freeing it, so a path still held must be freed first.
  d.path = nullptr;
  d.portNumber = 0;
  // Not 0, because 0 passes the file >= 0 tests.
  d.file = -1;
  d.vendor = d.product = 0;
  d.version = 0;
  memset(d.address, 0, sizeof(d.address));
  d.firmware = {};
  d.caps = {};
  d.generation = 0;
}

static void Libpad_FreeDevice(int index) {
  std::lock_guard<std::recursive_mutex> lock(s_pad.deviceLock);
  PadDevice& d = s_pad.devices[index];
  // An adapter's file stays open, as its reader goes on using it. deviceLock keeps the output
  // thread from writing to the file during the close.
  if (d.file >= 0 && !d.throughAdapter) Libpad_Io().close(d.file);
  free(d.path);
  uint32_t generation = d.generation;
  Libpad_ClearDevice(d);
  d.generation = generation;
}

// On success the entry has the file and its own copy of the path; on -1 the file is still the
// caller's to deal with.
static int Libpad_NewDevice(const char* path, intptr_t file) {
  std::lock_guard<std::recursive_mutex> lock(s_pad.deviceLock);
  for (int i = 0; i < LIBPAD_DEVICE_COUNT; i++) {
    PadDevice& d = s_pad.devices[i];
    if (d.inUse) continue;
    size_t length = strlen(path) + 1;
    char* copy = static_cast<char*>(malloc(length));
    if (!copy) return -1;
    memcpy(copy, path, length);
    Libpad_ClearDevice(d);
    d.inUse = true;
    d.path = copy;
    d.portNumber = static_cast<uint32_t>(i + 1);
    d.file = file;
    // Comes from a counter shared by the whole table, so a reused entry differs from its earlier
    // self.
    d.generation = ++s_pad.generation;
    return i;
  }
  return -1;
}

static bool Libpad_HasFeatureValue(const LibpadCaps& caps, int reportId, uint16_t page,
                                   uint16_t usage, uint16_t count) {
  // A reportId below 0 matches a value in any report; page, usage and count must match exactly.
  for (int i = 0; i < caps.featureValueCount; i++) {
    const LibpadCaps::Value& v = caps.featureValues[i];
    if ((reportId < 0 || v.reportId == reportId) && v.usagePage == page && v.usage == usage &&
        v.reportCount == count)
      return true;
  }
  return false;
}

static bool Libpad_GetFeature(intptr_t file, uint8_t id, uint8_t* buffer, int size) {
  memset(buffer, 0, size);
  buffer[0] = id;
  // Byte 0 names the wanted report. A short answer counts as failure, so callers may decode the
  // full size.
  return Libpad_Io().getFeature(file, buffer, size) >= size;
}

static void Libpad_SendSetup(intptr_t file, bool throughAdapter) {
  uint8_t setup[LIBPAD_FEATURE_SETUP_SIZE] = {};
  setup[0] = throughAdapter ? LIBPAD_FEATURE_SETUP_ADAPTER : LIBPAD_FEATURE_SETUP;
  setup[1] = 2;
  Libpad_Io().setFeature(file, setup, sizeof(setup));
}

// Firmware information, set-up and calibration, then the port. False ends the reader.
static bool Libpad_PrepareController(int index, bool sendSetup) {
  // Works on the entry without deviceLock, since the calling reader owns it.
  PadDevice& d = s_pad.devices[index];
  uint8_t report[LIBPAD_FEATURE_FIRMWARE_SIZE];
  if (!Libpad_GetFeature(d.file, LIBPAD_FEATURE_FIRMWARE, report, sizeof(report))) return false;
  if (Libpad_DecodeFirmwareInfo(report, sizeof(report), &d.firmware) != LIBPAD_OK) return false;
  if (d.firmware.firmwareVersion < LIBPAD_MIN_FIRMWARE) return false;
  if (sendSetup) Libpad_SendSetup(d.file, d.throughAdapter);
  uint8_t calibrationReport[LIBPAD_FEATURE_CALIBRATION_SIZE];
  if (!Libpad_GetFeature(d.file, LIBPAD_FEATURE_CALIBRATION, calibrationReport, sizeof(calibrationReport)))
    return false;
  PadCalibration calibration;
  if (Libpad_ApplyCalibration(calibrationReport, sizeof(calibrationReport), d.version,
                              d.throughAdapter, &calibration) != LIBPAD_OK)
    return false;
  // The port comes last, so callers see a device only with its calibration in place, and a failure
  // above leaves no port to release.
  return Libpad_AttachPort(index, &calibration) == LIBPAD_OK;
}

static void Libpad_ReadLoop(int index, intptr_t file, int length) {
  uint8_t report[LIBPAD_REPORT_BUFFER];
  // A missing or oversized length falls back to the buffer size, so a read cannot run past report.
  if (length <= 0 || length > LIBPAD_REPORT_BUFFER) length = LIBPAD_REPORT_BUFFER;
  uint32_t version = s_pad.devices[index].version;
  while (s_pad.readersRunning) {
    int n = Libpad_Io().read(file, report, length, LIBPAD_READ_TIMEOUT_MSEC);
    // Negative ends the reader. 0, as after a timeout, only leads to another look at the flag, and
    // a report that does not decode is skipped.
    if (n < 0) return;
    PadRawReport raw;
    if (n > 0 && Libpad_DecodeInputReport(report, n, version, &raw) == LIBPAD_OK) Libpad_PushState(index, raw);
    Plat_SleepMs(LIBPAD_READ_SLEEP_MSEC);
  }
}

static void Libpad_ControllerReader(int index) {
  PadDevice& d = s_pad.devices[index];
  // The value tests read what getCaps filled in, so it has to succeed first. The first value must
  // be present and the second absent.
  bool ok = d.version >= LIBPAD_MIN_READER_VERSION && Libpad_Io().getCaps(d.file, &d.caps) &&
            Libpad_HasFeatureValue(d.caps, 0xA3, 0xFF80, 0x43, 48) &&
            !Libpad_HasFeatureValue(d.caps, 6, 0xFF04, 0x27, 52);
  if (ok) ok = Libpad_PrepareController(index, true);
  if (ok) Libpad_ReadLoop(index, d.file, d.caps.inputReportLength);
}

// The entry of a controller connected by cable (or Bluetooth) with that address; -1 when none.
static int Libpad_FindDirectController(const uint8_t* address) {
  std::lock_guard<std::recursive_mutex> lock(s_pad.deviceLock);
  for (int i = 0; i < LIBPAD_DEVICE_COUNT; i++) {
    const PadDevice& d = s_pad.devices[i];
    if (d.inUse && !d.isAdapter && !d.throughAdapter && !memcmp(d.address, address, 6)) return i;
  }
  return -1;
}

static bool Libpad_IsZeroAddress(const uint8_t* address) {
  static const uint8_t zero[6] = {};
  return !memcmp(address, zero, 6);
}

// Results of Libpad_AdapterConnect besides an entry's index.
constexpr int LIBPAD_ADAPTER_NONE = -1;     // nothing connected (or nothing could be made)
constexpr int LIBPAD_ADAPTER_IGNORED = -2;  // its reports are ignored until it leaves

// A controller connected through the adapter gets an entry of its own over the adapter's file,
// unless it is in use by cable already: that connection stays, and gets the set-up command.
static int Libpad_AdapterConnect(int adapter) {
  const PadDevice& a = s_pad.devices[adapter];
  uint8_t ids[LIBPAD_FEATURE_ADAPTER_IDS_SIZE];
  // The failures up to here and below return LIBPAD_ADAPTER_IGNORED, so the queries are not
  // repeated with each report while the controller stays.
  if (!Libpad_GetFeature(a.file, LIBPAD_FEATURE_ADAPTER_IDS, ids, sizeof(ids))) return LIBPAD_ADAPTER_IGNORED;
  // Low byte first: 0x34, 0x12 gives 0x1234.
  uint16_t vendor = static_cast<uint16_t>(ids[1] | (ids[2] << 8));
  uint16_t product = static_cast<uint16_t>(ids[3] | (ids[4] << 8));
  if (vendor != LIBPAD_VENDOR_SONY ||
      (product != LIBPAD_PRODUCT_CONTROLLER && product != LIBPAD_PRODUCT_CONTROLLER_2))
    return LIBPAD_ADAPTER_IGNORED;
  uint8_t address[LIBPAD_FEATURE_ADDRESS_SIZE];
  if (!Libpad_GetFeature(a.file, LIBPAD_FEATURE_ADDRESS, address, sizeof(address))) return LIBPAD_ADAPTER_IGNORED;
  uint8_t controllerAddress[6];
  Libpad_DecodeAddress(address, sizeof(address), controllerAddress);
  Libpad_DecodeHostAddress(address, sizeof(address), s_pad.devices[adapter].address);
  // A zero address identifies no controller, so it is not looked up.
  if (!Libpad_IsZeroAddress(controllerAddress)) {
    int direct = Libpad_FindDirectController(controllerAddress);
    if (direct >= 0) {
      std::lock_guard<std::recursive_mutex> lock(s_pad.deviceLock);
      // Tested again under the lock, because that controller's own reader may have freed the entry
      // since the search.
      if (s_pad.devices[direct].inUse) Libpad_SendSetup(s_pad.devices[direct].file, false);
      return LIBPAD_ADAPTER_IGNORED;
    }
  }
  // Hands over the adapter's own file; throughAdapter, set below, is what keeps Libpad_FreeDevice
  // from closing it.
  int index = Libpad_NewDevice(a.path, a.file);
  if (index < 0) {
    uint8_t refuse[LIBPAD_FEATURE_SETUP_SIZE] = {LIBPAD_FEATURE_SETUP_ADAPTER, 2};
    Libpad_Io().setFeature(a.file, refuse, sizeof(refuse));
    return LIBPAD_ADAPTER_NONE;
  }
  PadDevice& d = s_pad.devices[index];
  // With the address on record, Libpad_ConsiderPath recognises a cable connection of the same
  // controller and parks it.
  memcpy(d.address, controllerAddress, sizeof(d.address));
  d.throughAdapter = true;
  d.vendor = vendor;
  d.product = product;
  d.version = a.version;
  d.caps = a.caps;
  // No set-up command on this route; it is sent only if the preparation fails.
  if (!Libpad_PrepareController(index, false)) {
    Libpad_SendSetup(a.file, true);
    Libpad_FreeDevice(index);
    return LIBPAD_ADAPTER_NONE;
  }
  return index;
}

static void Libpad_AdapterReader(int index) {
  PadDevice& a = s_pad.devices[index];
  if (!Libpad_Io().getCaps(a.file, &a.caps)) return;
  const LibpadCaps& caps = a.caps;
  // An adapter has to offer this whole set of feature values; -1 leaves the report id of the last
  // one open.
  if (!Libpad_HasFeatureValue(caps, 0xA3, 0xFF80, 0x43, 48) || !Libpad_HasFeatureValue(caps, 2, 0xFF00, 0x24, 36) ||
      !Libpad_HasFeatureValue(caps, 0xE1, 0xFF80, 0x57, 48) || !Libpad_HasFeatureValue(caps, 0x12, 0xFF02, 0x21, 15) ||
      !Libpad_HasFeatureValue(caps, 0xE3, 0xFF80, 0x57, 4) || !Libpad_HasFeatureValue(caps, -1, 0xFF80, 0x57, 16))
    return;
  uint8_t report[LIBPAD_REPORT_BUFFER];
  if (!Libpad_GetFeature(a.file, LIBPAD_FEATURE_ADAPTER_FIRMWARE, report, LIBPAD_FEATURE_FIRMWARE_SIZE)) return;
  Libpad_DecodeFirmwareInfo(report, LIBPAD_FEATURE_FIRMWARE_SIZE, &a.firmware);
  int length = caps.inputReportLength > 0 && caps.inputReportLength <= LIBPAD_REPORT_BUFFER ? caps.inputReportLength : LIBPAD_REPORT_BUFFER;
  int controller = LIBPAD_ADAPTER_NONE;
  while (s_pad.readersRunning) {
    int n = Libpad_Io().read(a.file, report, length, LIBPAD_READ_TIMEOUT_MSEC);
    if (n < 0) break;
    if (n > LIBPAD_ADAPTER_STATUS_BYTE) {
      // The bit means absence: status 0x04 is an empty adapter, 0x00 a connected controller.
      bool present = !(report[LIBPAD_ADAPTER_STATUS_BYTE] & LIBPAD_ADAPTER_NO_CONTROLLER);
      // Once the controller leaves, a cable connection of it parked meanwhile is taken up by
      // the next discovery pass (no entry holds its address any more).
      if (!present && controller != LIBPAD_ADAPTER_NONE) {
        if (controller >= 0) {
          Libpad_ReleasePort(controller);
          Libpad_FreeDevice(controller);
        }
        controller = LIBPAD_ADAPTER_NONE;
      } else if (present && controller == LIBPAD_ADAPTER_NONE) {
        controller = Libpad_AdapterConnect(index);
        // Without this a failed connect would be tried again on each following report.
        if (controller == LIBPAD_ADAPTER_NONE) controller = LIBPAD_ADAPTER_IGNORED;
      }
      PadRawReport raw;
      if (present && controller >= 0 &&
          Libpad_DecodeInputReport(report, n, s_pad.devices[controller].version, &raw) == LIBPAD_OK)
        Libpad_PushState(controller, raw);
    }
    // Cleared after the connect above has run, so when discovery looks at cable controllers again,
    // one taken up through the adapter already has its entry.
    a.adapterPending = false;
    Plat_SleepMs(LIBPAD_READ_SLEEP_MSEC);
  }
  // The controller has no thread of its own to clean up after it.
  if (controller >= 0) {
    Libpad_ReleasePort(controller);
    Libpad_FreeDevice(controller);
  }
}

static void Libpad_ReaderThread(int index) {
  Plat_SetThreadPriority(Plat_CurrentThreadId(), 15);
  if (s_pad.devices[index].isAdapter) Libpad_AdapterReader(index);
  else Libpad_ControllerReader(index);
  // The readers return from several points and leave the clean-up to this place.
  Libpad_ReleasePort(index);
  Libpad_FreeDevice(index);
  // Comes last, because discovery may then join the thread and use the slot again.
  s_pad.readers[index].done = true;
}

// Discovery.

static LibpadParked* Libpad_FindParked(LibpadParked* list, const char* path) {
  for (int i = 0; i < LIBPAD_REMEMBERED_PATHS; i++) {
    if (list[i].path[0] && !strcmp(list[i].path, path)) return &list[i];
  }
  return nullptr;
}

static void Libpad_Remember(LibpadParked* list, const char* path, const uint8_t* address) {
  for (int i = 0; i < LIBPAD_REMEMBERED_PATHS; i++) {
    // With the list full nothing is kept, and the path is opened and judged again on later passes.
    if (list[i].path[0]) continue;
    size_t n = strnlen(path, LIBPAD_PATH_MAX - 1);
    memcpy(list[i].path, path, n);
    list[i].path[n] = 0;
    if (address) memcpy(list[i].address, address, 6);
    return;
  }
}

// Also finds controllers reached through an adapter. The caller holds deviceLock.
static bool Libpad_AddressInUse(const uint8_t* address) {
  for (const PadDevice& d : s_pad.devices) {
    if (d.inUse && !d.isAdapter && !memcmp(d.address, address, 6)) return true;
  }
  return false;
}

// A parked path stays parked while another connection of its controller is in use; then it
// is opened again like a new one.
static bool Libpad_IsKnownPath(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(s_pad.deviceLock);
  for (const PadDevice& d : s_pad.devices) {
    // The path of a controller behind an adapter is the adapter's, whose own entry already
    // matches.
    if (d.inUse && !d.throughAdapter && d.path && !strcmp(d.path, path)) return true;
  }
  if (LibpadParked* parked = Libpad_FindParked(s_pad.pairing, path)) {
    if (Libpad_AddressInUse(parked->address)) return true;
    parked->path[0] = 0;
  }
  return Libpad_FindParked(s_pad.unsupported, path) != nullptr;
}

// The system gives a node's name to the next device once the first is gone: what is
// remembered of a path no longer present is forgotten.
static void Libpad_ForgetAbsentPaths(char (*paths)[LIBPAD_PATH_MAX], int count) {
  std::lock_guard<std::recursive_mutex> lock(s_pad.deviceLock);
  // With a count of 0, as after a failed enumeration, both lists are emptied.
  for (LibpadParked* list : {s_pad.pairing, s_pad.unsupported}) {
    for (int i = 0; i < LIBPAD_REMEMBERED_PATHS; i++) {
      if (!list[i].path[0]) continue;
      bool present = false;
      for (int p = 0; p < count && !present; p++) present = !strcmp(paths[p], list[i].path);
      if (!present) list[i].path[0] = 0;
    }
  }
}

static int Libpad_CountDevices(bool adapters) {
  int count = 0;
  // Controllers behind an adapter are in neither count, so they do not use up the limit for direct
  // ones.
  for (const PadDevice& d : s_pad.devices) count += d.inUse && !d.throughAdapter && d.isAdapter == adapters;
  return count;
}

static bool Libpad_AdapterIsPending() {
  for (const PadDevice& d : s_pad.devices) {
    // An adapter whose reader gives up stops counting, because freeing its entry clears both
    // flags.
    if (d.inUse && d.isAdapter && d.adapterPending) return true;
  }
  return false;
}

static void Libpad_JoinFinishedReaders() {
  for (LibpadThread& t : s_pad.readers) {
    if (t.used && t.done) {
      // A finished thread still has to be joined, because assigning to a joinable std::thread ends
      // the program.
      t.thread.join();
      t.used = false;
    }
  }
}

static uint32_t Libpad_StartReader(int index) {
  LibpadThread& t = s_pad.readers[index];
  // A reader frees its device entry before it sets done, so the entry can be taken again while the
  // old thread is not joined yet. The caller then gives it up and a later pass retries.
  if (t.used) return LIBPAD_ERR_THREAD_TABLE_FULL;
  // Reset before the start; afterwards it could wipe out the mark of a reader that ended at once.
  t.done = false;
  try {
    t.thread = std::thread(Libpad_ReaderThread, index);
  } catch (...) {
    return LIBPAD_ERR_THREAD_TABLE_FULL;
  }
  t.used = true;
  return LIBPAD_OK;
}

// Until Libpad_NewDevice succeeds the open file belongs to this function, so the early returns
// after the open close it.
static void Libpad_ConsiderPath(const char* path) {
  const LibpadIo& io = Libpad_Io();
  intptr_t file = io.open(path);
  if (file < 0) return;
  uint16_t vendor = 0, product = 0, bcd = 0;
  // A failure here is not remembered, so the path is tried again on the next pass.
  if (!io.getAttributes(file, &vendor, &product, &bcd)) {
    io.close(file);
    return;
  }
  uint32_t version = Libpad_VersionFromBcd(bcd);
  bool adapter = vendor == LIBPAD_VENDOR_SONY && product == LIBPAD_PRODUCT_ADAPTER;
  bool controller = vendor == LIBPAD_VENDOR_SONY && version >= LIBPAD_MIN_CONTROLLER_VERSION &&
                    (product == LIBPAD_PRODUCT_CONTROLLER || product == LIBPAD_PRODUCT_CONTROLLER_2);
  if (!adapter && !controller) {
    io.close(file);
    std::lock_guard<std::recursive_mutex> lock(s_pad.deviceLock);
    // Parked, so later passes do not open it again while the path exists.
    Libpad_Remember(s_pad.unsupported, path, nullptr);
    return;
  }
  uint8_t address[6] = {};
  if (controller) {
    // Looked at again on a later pass, once a new adapter has reported what it connects.
    if (Libpad_AdapterIsPending()) {
      io.close(file);
      return;
    }
    uint8_t report[LIBPAD_FEATURE_ADDRESS_SIZE];
    if (!Libpad_GetFeature(file, LIBPAD_FEATURE_ADDRESS, report, sizeof(report))) {
      io.close(file);
      return;
    }
    Libpad_DecodeAddress(report, sizeof(report), address);
    std::lock_guard<std::recursive_mutex> lock(s_pad.deviceLock);
    for (PadDevice& d : s_pad.devices) {
      if (d.inUse && !d.isAdapter && !memcmp(d.address, address, 6)) {
        Libpad_Remember(s_pad.pairing, path, address);
        d.duplicate = true;
        io.close(file);
        return;
      }
    }
  }
  // Over the limit the path is closed but not parked, so it can get in once a place is free.
  if (Libpad_CountDevices(adapter) >= (adapter ? LIBPAD_MAX_ADAPTERS : LIBPAD_MAX_CONTROLLERS)) {
    io.close(file);
    return;
  }
  int index = Libpad_NewDevice(path, file);
  if (index < 0) {
    io.close(file);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(s_pad.deviceLock);
    PadDevice& d = s_pad.devices[index];
    // These fields must be complete before Libpad_StartReader, as the new thread reads them
    // without a lock.
    d.isAdapter = adapter;
    // Set before the adapter's reader runs, so controllers later in the same pass already wait.
    d.adapterPending = adapter;
    d.vendor = vendor;
    d.product = product;
    d.version = version;
    memcpy(d.address, address, 6);
  }
  // Freeing the entry also closes the file.
  if (Libpad_StartReader(index) != LIBPAD_OK) Libpad_FreeDevice(index);
}

static void Libpad_Discover() {
  static char paths[LIBPAD_ENUMERATE_MAX][LIBPAD_PATH_MAX];
  // Comes first, so thread slots given up since the last pass can be used in this one.
  Libpad_JoinFinishedReaders();
  int count = Libpad_Io().enumerate(paths, LIBPAD_ENUMERATE_MAX);
  if (count < 0) count = 0;
  // Ends each path inside its row, which the string calls further on depend on.
  for (int i = 0; i < count; i++) paths[i][LIBPAD_PATH_MAX - 1] = 0;
  Libpad_ForgetAbsentPaths(paths, count);
  for (int i = 0; i < count && s_pad.discoveryRunning; i++) {
    if (!Libpad_IsKnownPath(paths[i])) Libpad_ConsiderPath(paths[i]);
  }
}

static void Libpad_DiscoveryThread() {
  Plat_SetThreadPriority(Plat_CurrentThreadId(), 15);
  while (s_pad.discoveryRunning) {
    Libpad_Discover();
    std::unique_lock<std::mutex> hold(s_pad.discoveryLock);
    // The predicate ends the wait at once if the stop came first, and ignores spurious wake-ups.
    // Libpad_Term changes the flag under the same lock, so its notify cannot fall between test and
    // sleep.
    s_pad.discoveryWake.wait_for(hold, std::chrono::milliseconds(LIBPAD_DISCOVERY_INTERVAL_MSEC),
                                 [] { return !s_pad.discoveryRunning; });
  }
}

// Start and stop.

uint32_t Libpad_Init() {
  if (s_pad.started) return LIBPAD_OK;
  for (PadPort& port : s_pad.ports) {
    // Wipes the handles too, so those of an earlier run become invalid; the call below then sets
    // the non-zero defaults.
    memset(&port, 0, sizeof(port));
    Libpad_ClearPortDevice(port);
  }
  for (PadDevice& d : s_pad.devices) Libpad_ClearDevice(d);
  memset(s_pad.pairing, 0, sizeof(s_pad.pairing));
  memset(s_pad.unsupported, 0, sizeof(s_pad.unsupported));
  Libpad_ResetQueue();
  // Drops counts left from an earlier run, so the semaphore matches the empty queue.
  while (s_pad.outputSemaphore.try_acquire()) {}
  s_pad.locksReady = true;
  // Set before the threads exist, or the discovery thread could see false and end at once.
  s_pad.discoveryRunning = s_pad.readersRunning = s_pad.outputRunning = true;
  try {
    s_pad.output = std::thread(Libpad_OutputThread);
  } catch (...) {
    s_pad.locksReady = false;
    return LIBPAD_ERROR_FATAL;
  }
  try {
    s_pad.discovery = std::thread(Libpad_DiscoveryThread);
  } catch (...) {
    // The output thread is already running and has to be joined, since a later start could not
    // assign to s_pad.output while it is joinable.
    s_pad.outputRunning = false;
    s_pad.outputSemaphore.release();
    s_pad.output.join();
    s_pad.locksReady = false;
    return LIBPAD_ERROR_FATAL;
  }
  s_pad.started = true;
  return LIBPAD_OK;
}

// Reads are bounded, so every thread notices its flag within a read timeout and ends.
void Libpad_Term() {
  if (!s_pad.started) return;
  {
    // The lock is dropped before the waits below, because the output thread and the readers need
    // it to finish their work.
    std::lock_guard<std::recursive_mutex> lock(s_pad.portLock);
    for (const PadPort& port : s_pad.ports) {
      int device = Libpad_PortDevice(port);
      if (device >= 0) Libpad_SendStop(device);
    }
  }
  // The stop commands reach the devices before the readers close them.
  for (int waited = 0; waited < LIBPAD_STOP_DRAIN_MSEC && !Libpad_QueueEmpty(); waited++) Plat_SleepMs(1);
  {
    std::lock_guard<std::mutex> hold(s_pad.discoveryLock);
    s_pad.discoveryRunning = false;
  }
  s_pad.discoveryWake.notify_all();
  // Discovery ends first, so no new reader can start while the loop below joins them.
  s_pad.discovery.join();
  s_pad.readersRunning = false;
  for (LibpadThread& t : s_pad.readers) {
    if (t.used) t.thread.join();
    t.used = false;
  }
  // Output ends last: commands still queued are taken before its thread returns.
  s_pad.outputRunning = false;
  s_pad.outputSemaphore.release();
  s_pad.output.join();
  for (int i = 0; i < LIBPAD_DEVICE_COUNT; i++) {
    if (s_pad.devices[i].inUse) Libpad_FreeDevice(i);
  }
  s_pad.locksReady = false;
  s_pad.started = false;
}

// API.

static uint32_t Libpad_Enter() {
  // Callers test the result as a truth value, which relies on LIBPAD_OK being 0.
  if (!s_pad.started) return LIBPAD_ERROR_NOT_INITIALIZED;
  if (!s_pad.locksReady) return LIBPAD_ERROR_FATAL;
  return LIBPAD_OK;
}

static PadPort* Libpad_FindPort(uint32_t handle) {
  // 0 marks a closed port and would otherwise match the first of those.
  if (!handle) return nullptr;
  for (PadPort& port : s_pad.ports) {
    if (port.handle == handle) return &port;
  }
  return nullptr;
}

uint32_t Libpad_Open(uint32_t userSlot, uint32_t type, uint32_t index) {
  if (uint32_t r = Libpad_Enter()) return r;
  std::lock_guard<std::recursive_mutex> lock(s_pad.portLock);
  if (type != 0 || index != 0 || userSlot < 1 || userSlot > LIBPAD_USER_SLOT_COUNT)
    return LIBPAD_ERROR_INVALID_ARGUMENT;
  for (const PadPort& port : s_pad.ports) {
    if (port.handle && port.userSlot == userSlot) return LIBPAD_ERROR_ALREADY_OPENED;
  }
  int chosen = -1;
  // Mirrors Libpad_AttachPort: a port with a waiting device goes first, then an empty one, which
  // is no error.
  for (int pass = 0; pass < 2 && chosen < 0; pass++) {
    for (int i = 0; i < LIBPAD_PORT_COUNT; i++) {
      const PadPort& p = s_pad.ports[i];
      if (!p.handle && (pass == 1 || p.used)) {
        chosen = i;
        break;
      }
    }
  }
  if (chosen < 0) return LIBPAD_ERROR_FATAL;  // no free port
  // Runs from 1 to 255 and back to 1, so a handle is never 0. Sequence 1 and slot 2 give 0x102.
  s_pad.sequence = s_pad.sequence >= 255 ? 1 : s_pad.sequence + 1;
  PadPort& port = s_pad.ports[chosen];
  port.handle = (s_pad.sequence << 8) + userSlot;
  port.userSlot = userSlot;
  port.reportFlags = LIBPAD_INITIAL_REPORT_FLAGS;
  port.openCount++;
  memcpy(port.light, s_slotColours[userSlot - 1], 3);
  Libpad_SendOpenCommands(chosen);
  return port.handle;
}

uint32_t Libpad_Close(uint32_t handle) {
  if (uint32_t r = Libpad_Enter()) return r;
  std::lock_guard<std::recursive_mutex> lock(s_pad.portLock);
  PadPort* port = Libpad_FindPort(handle);
  if (!port) return LIBPAD_ERROR_INVALID_HANDLE;
  int device = Libpad_PortDevice(*port);
  if (device >= 0) Libpad_SendStop(device);
  // Only the handle side is cleared. The device stays attached, so a slot opened later can use it
  // without a new discovery.
  port->handle = 0;
  port->userSlot = 0;
  return LIBPAD_OK;
}

static void Libpad_NeutralState(PadState* state) {
  memset(state, 0, sizeof(*state));
  // 128 is the middle of a stick byte; the zeros left by memset would mean full left and up.
  state->leftX = state->leftY = state->rightX = state->rightY = 128;
  state->orientation[3] = 1.0f;
  state->acceleration[1] = 1.0f;
}

uint32_t Libpad_ReadState(uint32_t handle, PadState* state) {
  if (uint32_t r = Libpad_Enter()) return r;
  std::lock_guard<std::recursive_mutex> lock(s_pad.portLock);
  if (!state) return LIBPAD_ERROR_INVALID_ARGUMENT;
  PadPort* port = Libpad_FindPort(handle);
  if (!port) return LIBPAD_ERROR_INVALID_HANDLE;
  // Filled in first, so the exits below return a complete record. An open port without a device,
  // or before its first report, gives LIBPAD_OK with connected at 0.
  Libpad_NeutralState(state);
  state->openCount = port->openCount;
  if (!port->used || !port->newest) return LIBPAD_OK;
  const PadState& s = *port->newest;
  // These two buttons are withheld from callers.
  state->buttons = s.buttons & ~(PAD_BUTTON_SHARE | PAD_BUTTON_PS);
  state->leftX = s.leftX;
  state->leftY = s.leftY;
  state->rightX = s.rightX;
  state->rightY = s.rightY;
  state->leftTrigger = s.leftTrigger;
  state->rightTrigger = s.rightTrigger;
  state->timestamp = s.timestamp;
  state->touchCount = s.touchCount;
  memcpy(state->touches, s.touches, sizeof(state->touches));
  state->sensorTime = s.sensorTime;
  state->sensorByte = s.sensorByte;
  state->status = s.status;
  state->connected = 1;
  // Needs a calibrated device as well as the motion flag; otherwise the neutral pose stays.
  if (port->calibration.calibrated && (port->reportFlags & LIBPAD_REPORT_FLAG_MOTION)) {
    memcpy(state->orientation, s.orientation, sizeof(state->orientation));
    memcpy(state->acceleration, s.acceleration, sizeof(state->acceleration));
    memcpy(state->angularVelocity, s.angularVelocity, sizeof(state->angularVelocity));
  }
  return LIBPAD_OK;
}

// Works without a device too, and then reports the defaults set by Libpad_ClearPortDevice.
uint32_t Libpad_GetControllerInformation(uint32_t handle, PadInformation* information) {
  if (uint32_t r = Libpad_Enter()) return r;
  std::lock_guard<std::recursive_mutex> lock(s_pad.portLock);
  if (!information) return LIBPAD_ERROR_INVALID_ARGUMENT;
  PadPort* port = Libpad_FindPort(handle);
  if (!port) return LIBPAD_ERROR_INVALID_HANDLE;
  memset(information, 0, sizeof(*information));
  information->touchPixelDensity = port->touchDensity / 100.0f;
  information->touchResolutionX = port->touchResolutionX;
  information->touchResolutionY = port->touchResolutionY;
  information->leftStickDeadZone = port->leftDeadZone;
  information->rightStickDeadZone = port->rightDeadZone;
  information->openCount = port->openCount;
  // Becomes 1 at the attach, while the connected flag of Libpad_ReadState waits for the first
  // report.
  information->connected = port->used;
  return LIBPAD_OK;
}

uint32_t Libpad_SetVibration(uint32_t handle, uint8_t first, uint8_t second) {
  if (uint32_t r = Libpad_Enter()) return r;
  std::lock_guard<std::recursive_mutex> lock(s_pad.portLock);
  PadPort* port = Libpad_FindPort(handle);
  if (!port) return LIBPAD_ERROR_INVALID_HANDLE;
  // The order is swapped: first goes to byte 5 of the command and second to byte 4. The result is
  // LIBPAD_OK even when there is no device to send to.
  Libpad_SendVibration(static_cast<int>(port - s_pad.ports), second, first);
  return LIBPAD_OK;
}
