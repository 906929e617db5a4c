/*
 * Runs the gamepad library against made-up HID devices, through a table of fake device functions
 * put in place of the real device layer. A test fills a shared device list, starts the library,
 * opens ports, queues input reports and then polls the port state until the library's threads have
 * brought about the expected result. The fakes also record opens, feature reads and writes, so a
 * test can check what was sent to a device as well as what a port shows. One mutex guards the list
 * and the enumeration counter. The library has to be stopped before the device functions are
 * exchanged, and the fixture sees to that order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/input/hid_gamepad.h"
#include "core/input/hid_report.h"

namespace {

// Synthetic HID devices behind the library's device layer.
struct FakeHid {
  // FakeOpen looks a device up by this name and takes the first present match, so two entries may
  // share a name as long as just one of them is present.
  std::string path;
  uint16_t vendor = LIBPAD_VENDOR_SONY;
  uint16_t product = LIBPAD_PRODUCT_CONTROLLER_2;
  uint16_t bcd = 0x0100;
  LibpadCaps caps = {};
  // Kept in the reverse of the order in which feature report 0x12 carries it; FakeGetFeature turns
  // it round.
  uint8_t address[6] = {};
  uint16_t firmware = 0x3100;
  // Answer to feature report 0x02, id byte included. If it is shorter than the size asked for, the
  // read fails.
  std::vector<uint8_t> calibration;
  // Input reports waiting to be read. Each FakeRead takes one from the front, so an empty queue
  // means that the library has fetched everything.
  std::deque<std::vector<uint8_t>> reports;
  std::vector<std::vector<uint8_t>> writes;
  // Report ids asked for, in order. Reads refused because the device is gone are not entered.
  std::vector<int> featureReads;
  std::vector<std::vector<uint8_t>> featureWrites;
  // An adapter: the controller connected through it (its address is `address`).
  uint16_t linkedVendor = 0;
  uint16_t linkedProduct = 0;
  // Whether the device is listed and can be opened. Clearing it stands for unplugging; the entry
  // itself must stay, because handles are positions in the list.
  bool present = true;
  // Makes reads and feature reads fail, as on a lost connection, while the device stays listed.
  // The next successful open clears it.
  bool gone = false;
  int opens = 0;
};

// Guards the device list and the counter below, which the library's threads and the test thread
// both use. It is not recursive: code that holds it must not call a fake or a fixture helper that
// locks it again.
std::mutex g_lock;
std::vector<FakeHid> g_devices;
// Counts the enumerations begun, which gives WaitForPasses a measure of how far discovery has got.
int g_enumerations = 0;

int FakeEnumerate(char (*paths)[LIBPAD_PATH_MAX], int max) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_enumerations++;
  int n = 0;
  for (const FakeHid& d : g_devices) {
    if (d.present && n < max) snprintf(paths[n++], LIBPAD_PATH_MAX, "%s", d.path.c_str());
  }
  return n;
}

// The handle is the index into g_devices, so entries may be added while handles are in use but not
// removed or reordered.
intptr_t FakeOpen(const char* path) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (size_t i = 0; i < g_devices.size(); i++) {
    if (g_devices[i].present && g_devices[i].path == path) {
      g_devices[i].opens++;
      g_devices[i].gone = false;
      return intptr_t(i);
    }
  }
  return -1;
}

bool FakeAttributes(intptr_t h, uint16_t* vendor, uint16_t* product, uint16_t* version) {
  std::lock_guard<std::mutex> lock(g_lock);
  const FakeHid& d = g_devices[h];
  *vendor = d.vendor;
  *product = d.product;
  *version = d.bcd;
  return true;
}

bool FakeCaps(intptr_t h, LibpadCaps* caps) {
  std::lock_guard<std::mutex> lock(g_lock);
  *caps = g_devices[h].caps;
  return true;
}

// Builds the whole answer in a zeroed buffer of the requested size and copies it out at the end,
// so bytes that no case fills read as 0 and a failed read leaves the caller's buffer untouched.
int FakeGetFeature(intptr_t h, uint8_t* buffer, int size) {
  std::lock_guard<std::mutex> lock(g_lock);
  FakeHid& d = g_devices[h];
  if (d.gone) return -1;
  d.featureReads.push_back(buffer[0]);
  std::vector<uint8_t> r(size, 0);
  r[0] = buffer[0];
  switch (buffer[0]) {
    case 0x12:
      // The report holds the address backwards in bytes 1 to 6: an address 10 11 12 13 14 15 (hex)
      // goes out as 15 14 13 12 11 10. The second condition drops bytes that a short buffer has no
      // room for.
      for (int i = 0; i < 6 && 6 - i < size; i++) r[6 - i] = d.address[i];
      break;
    case 0xA3:
    case 0xE1:
      if (size > 36) {
        // Low byte first: firmware 0x3100 gives 0x00 in byte 35 and 0x31 in byte 36.
        r[35] = uint8_t(d.firmware & 0xFF);
        r[36] = uint8_t(d.firmware >> 8);
      }
      break;
    case 0xE3:
      if (size >= 5) {
        // Vendor and product of the controller behind an adapter, low byte first. Both stay 0 when
        // nothing is linked.
        r[1] = uint8_t(d.linkedVendor & 0xFF);
        r[2] = uint8_t(d.linkedVendor >> 8);
        r[3] = uint8_t(d.linkedProduct & 0xFF);
        r[4] = uint8_t(d.linkedProduct >> 8);
      }
      break;
    case 0x02:
      if (int(d.calibration.size()) < size) return -1;
      memcpy(r.data(), d.calibration.data(), size);
      break;
    default: break;
  }
  memcpy(buffer, r.data(), size);
  return size;
}

int FakeSetFeature(intptr_t h, const uint8_t* buffer, int size) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_devices[h].featureWrites.emplace_back(buffer, buffer + size);
  return size;
}

// Hands over one queued report per call, cut to the buffer size. It returns -1 for a lost device
// and 0 when nothing is waiting. The timeout argument is ignored.
int FakeRead(intptr_t h, uint8_t* buffer, int size, int) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    FakeHid& d = g_devices[h];
    if (d.gone) return -1;
    if (!d.reports.empty()) {
      std::vector<uint8_t> r = d.reports.front();
      d.reports.pop_front();
      int n = std::min<int>(size, int(r.size()));
      memcpy(buffer, r.data(), n);
      return n;
    }
  }
  // The lock is released by now. Sleeping while holding it would hold up the test and the other
  // readers, and not sleeping at all would make an idle reader spin.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

int FakeWrite(intptr_t h, const uint8_t* buffer, int size) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_devices[h].writes.emplace_back(buffer, buffer + size);
  return size;
}

void FakeClose(intptr_t) {}

// The initialiser goes by position, so the functions must stand in the order of the fields of
// LibpadIo.
const LibpadIo kFakeIo = {FakeEnumerate, FakeOpen,  FakeAttributes, FakeCaps, FakeGetFeature,
                          FakeSetFeature, FakeRead, FakeWrite,      FakeClose};

// Bounded wait for what other threads bring about; fails the test when it never comes.
bool WaitFor(const std::function<bool()>& condition) {
  // At least five seconds in all, since each round sleeps for a millisecond or more. A condition
  // that holds early ends the wait at once.
  for (int i = 0; i < 5000; i++) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// Writes the 16-bit value number `index` after the id byte, low byte first: index 3 fills bytes 7
// and 8, and -1000 (0xFC18) becomes 0x18, 0xFC.
void PutI16(std::vector<uint8_t>& r, int index, int value) {
  r[1 + 2 * index] = uint8_t(value & 0xFF);
  r[2 + 2 * index] = uint8_t((value >> 8) & 0xFF);
}

std::vector<uint8_t> Calibration() {
  std::vector<uint8_t> r(LIBPAD_FEATURE_CALIBRATION_SIZE, 0);
  r[0] = 0x02;
  // Three gyro biases, a plus and minus pair for each gyro axis, two speeds, then a pair for each
  // acceleration axis. The pairs of 8192 and -8192 make a raw acceleration of 8192 come out as
  // 1.0. The last of the 18 values is not listed and is therefore 0.
  const int v[18] = {0, 0, 0, 1000, -1000, 1000, -1000, 1000, -1000,
                     540, 540, 8192, -8192, 8192, -8192, 8192, -8192};
  for (int i = 0; i < 18; i++) PutI16(r, i, v[i]);
  return r;
}

// A supported controller. The output length selects the connection: 32 bytes stands for USB and 78
// for Bluetooth. The address counts up from the given byte, so two devices made with the same byte
// are the same controller to the library.
FakeHid Controller(const char* path, uint8_t addressByte, int outputLength) {
  FakeHid d;
  d.path = path;
  d.caps.inputReportLength = 64;
  d.caps.outputReportLength = outputLength;
  d.caps.featureValueCount = 1;
  d.caps.featureValues[0] = {0xA3, 0xFF80, 0x43, 48};
  for (int i = 0; i < 6; i++) d.address[i] = uint8_t(addressByte + i);
  d.calibration = Calibration();
  return d;
}

// The wireless adapter, with a controller of that address behind it.
FakeHid Adapter(const char* path, uint8_t linkedAddressByte) {
  FakeHid d = Controller(path, linkedAddressByte, 32);
  d.product = LIBPAD_PRODUCT_ADAPTER;
  // The first entry, 0xA3, was already set by Controller, so the ones added here start at index 1.
  d.caps.featureValueCount = 6;
  d.caps.featureValues[1] = {2, 0xFF00, 0x24, 36};
  d.caps.featureValues[2] = {0xE1, 0xFF80, 0x57, 48};
  d.caps.featureValues[3] = {0x12, 0xFF02, 0x21, 15};
  d.caps.featureValues[4] = {0xE3, 0xFF80, 0x57, 4};
  d.caps.featureValues[5] = {0xF0, 0xFF80, 0x57, 16};
  d.linkedVendor = LIBPAD_VENDOR_SONY;
  d.linkedProduct = LIBPAD_PRODUCT_CONTROLLER_2;
  return d;
}

// An input report: cross held (with share and PS, which the library hides), given sticks.
std::vector<uint8_t> Report(uint8_t leftX, int16_t accelX) {
  std::vector<uint8_t> r(64, 0);
  r[0] = 0x01;
  r[1] = leftX;
  r[2] = r[3] = r[4] = 128;
  r[5] = 0x28;        // cross, no hat direction
  r[6] = 0x10;        // share
  r[7] = 0x01;        // PS
  r[8] = 200;         // left trigger
  // The acceleration begins 18 bytes into the data, after the id byte, low byte first. The y and z
  // values stay 0.
  r[1 + 18] = uint8_t(accelX & 0xFF);
  r[1 + 19] = uint8_t(accelX >> 8);
  // The top bit set in the first byte of a touch entry means no finger; left at 0, both entries
  // would count as touches.
  r[1 + 34] = r[1 + 38] = 0x80;
  return r;
}

// Gives every test a stopped library and an empty device list. Tests call Libpad_Init themselves,
// mostly after adding the devices that should be there from the start.
class LibpadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Libpad_Term();
    {
      std::lock_guard<std::mutex> lock(g_lock);
      g_devices.clear();
      g_devices.reserve(16);
      g_enumerations = 0;
    }
    Libpad_SetIo(&kFakeIo);
  }
  // The threads must have ended before the device functions are taken away, or a reader could
  // still be calling them.
  void TearDown() override {
    Libpad_Term();
    Libpad_SetIo(nullptr);
  }
  void Add(FakeHid d) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_devices.push_back(std::move(d));
  }
  void Push(int device, std::vector<uint8_t> report) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_devices[device].reports.push_back(std::move(report));
  }
  // Runs `f` on one device under the lock and returns its result by value, so what a test compares
  // is a snapshot. `f` must not call Add, Push or With, which would lock the mutex a second time.
  template <typename F>
  auto With(int device, F f) {
    std::lock_guard<std::mutex> lock(g_lock);
    return f(g_devices[device]);
  }
  // Waits until that many more enumerations have begun. The counter rises at the start of one, so
  // the last one counted may still be in progress when this returns. A failed assertion here
  // leaves only this helper; the test goes on, with the failure recorded.
  void WaitForPasses(int passes) {
    int start = 0;
    {
      std::lock_guard<std::mutex> lock(g_lock);
      start = g_enumerations;
    }
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> lock(g_lock);
      return g_enumerations >= start + passes;
    }));
  }
};

TEST_F(LibpadTest, EveryCallNeedsTheLibrary) {
  PadState state;
  PadInformation info;
  EXPECT_FALSE(Libpad_IsStarted());
  // The arguments are ones that a started library could accept, so the error can only come from
  // its not being started.
  EXPECT_EQ(Libpad_Open(1, 0, 0), LIBPAD_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(Libpad_Close(0x101), LIBPAD_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(Libpad_ReadState(0x101, &state), LIBPAD_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(Libpad_GetControllerInformation(0x101, &info), LIBPAD_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(Libpad_SetVibration(0x101, 1, 2), LIBPAD_ERROR_NOT_INITIALIZED);
}

TEST_F(LibpadTest, OpenArgumentsAndHandles) {
  ASSERT_EQ(Libpad_Init(), LIBPAD_OK);
  EXPECT_EQ(Libpad_Init(), LIBPAD_OK);  // a second start does nothing
  EXPECT_TRUE(Libpad_IsStarted());
  const struct {
    uint32_t slot, type, index, result;
  } bad[] = {{0, 0, 0, LIBPAD_ERROR_INVALID_ARGUMENT},
             {5, 0, 0, LIBPAD_ERROR_INVALID_ARGUMENT},
             {1, 1, 0, LIBPAD_ERROR_INVALID_ARGUMENT},
             {1, 0, 1, LIBPAD_ERROR_INVALID_ARGUMENT}};
  for (const auto& b : bad) EXPECT_EQ(Libpad_Open(b.slot, b.type, b.index), b.result) << b.slot;

  uint32_t handle = Libpad_Open(2, 0, 0);
  // Error codes are negative when read as signed numbers, so this tells a handle from an error.
  ASSERT_GE(int32_t(handle), 0);
  // The low byte of a handle is the slot and the bits above it are a sequence number: slot 2 with
  // sequence 3 would be 0x302.
  EXPECT_EQ(handle & 0xFF, 2u);
  EXPECT_EQ(Libpad_Open(2, 0, 0), LIBPAD_ERROR_ALREADY_OPENED);

  PadState state;
  // Filled with a pattern first, so that fields the library leaves unwritten cannot pass for the
  // neutral values.
  memset(&state, 0xAB, sizeof(state));
  EXPECT_EQ(Libpad_ReadState(handle, nullptr), LIBPAD_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(Libpad_ReadState(handle, &state), LIBPAD_OK);  // no device: the neutral state
  EXPECT_EQ(state.connected, 0);
  EXPECT_EQ(state.buttons, 0u);
  EXPECT_EQ(state.leftX, 128);
  EXPECT_EQ(state.rightY, 128);
  EXPECT_EQ(state.leftTrigger, 0);
  EXPECT_FLOAT_EQ(state.orientation[3], 1.0f);
  EXPECT_FLOAT_EQ(state.acceleration[1], 1.0f);
  EXPECT_FLOAT_EQ(state.angularVelocity[0], 0.0f);

  PadInformation info;
  ASSERT_EQ(Libpad_GetControllerInformation(handle, &info), LIBPAD_OK);
  EXPECT_EQ(info.leftStickDeadZone, 13);
  EXPECT_EQ(info.rightStickDeadZone, 13);
  EXPECT_EQ(info.connected, 0);
  EXPECT_EQ(Libpad_GetControllerInformation(handle, nullptr), LIBPAD_ERROR_INVALID_ARGUMENT);

  // Same slot, next sequence number. A handle must match in both parts, which is how one kept from
  // an earlier open is refused.
  EXPECT_EQ(Libpad_Close(handle + 0x100), LIBPAD_ERROR_INVALID_HANDLE);
  EXPECT_EQ(Libpad_ReadState(0xFFFFFFFF, &state), LIBPAD_ERROR_INVALID_HANDLE);
  EXPECT_EQ(Libpad_SetVibration(0, 1, 1), LIBPAD_ERROR_INVALID_HANDLE);
  EXPECT_EQ(Libpad_Close(handle), LIBPAD_OK);
  EXPECT_EQ(Libpad_Close(handle), LIBPAD_ERROR_INVALID_HANDLE);
  EXPECT_EQ(Libpad_ReadState(handle, &state), LIBPAD_ERROR_INVALID_HANDLE);
}

TEST_F(LibpadTest, SequenceWrapsFrom255To1) {
  ASSERT_EQ(Libpad_Init(), LIBPAD_OK);
  uint32_t first = Libpad_Open(1, 0, 0);
  ASSERT_EQ(Libpad_Close(first), LIBPAD_OK);
  // The sequence may start anywhere, since earlier tests in the same process have opened ports, so
  // the test counts on from what it finds.
  uint32_t sequence = first >> 8;
  for (int i = 1; i <= 255; i++) {
    uint32_t handle = Libpad_Open(1, 0, 0);
    // Zero is left out, which leaves 255 values. Starting from 3, the opens give 4 to 255 (252
    // opens) and then 1, 2 and 3, which makes 255.
    sequence = sequence == 255 ? 1 : sequence + 1;
    ASSERT_EQ(handle, (sequence << 8) + 1) << i;
    ASSERT_EQ(Libpad_Close(handle), LIBPAD_OK);
  }
  EXPECT_EQ(sequence, first >> 8);  // 255 opens later the sequence is back where it began
}

TEST_F(LibpadTest, DiscoveryTakesOnlySupportedDevices) {
  Add(Controller("/dev/hidraw0", 0x10, 32));            // 0x09CC over USB
  FakeHid older = Controller("/dev/hidraw1", 0x20, 78);  // 0x05C4 over Bluetooth
  older.product = LIBPAD_PRODUCT_CONTROLLER;
  Add(older);
  FakeHid other = Controller("/dev/hidraw2", 0x30, 32);
  other.vendor = 0x046D;
  Add(other);
  FakeHid tooOld = Controller("/dev/hidraw3", 0x40, 32);
  tooOld.bcd = 0x0022;  // version 22
  Add(tooOld);
  FakeHid adapter = Adapter("/dev/hidraw4", 0x50);
  adapter.linkedVendor = 0;  // nothing behind it
  Add(adapter);
  FakeHid oldFirmware = Controller("/dev/hidraw5", 0x60, 32);
  // One below 0x3100, the version that the other devices report.
  oldFirmware.firmware = 0x30FF;
  Add(oldFirmware);

  ASSERT_EQ(Libpad_Init(), LIBPAD_OK);
  uint32_t h1 = Libpad_Open(1, 0, 0), h2 = Libpad_Open(2, 0, 0), h3 = Libpad_Open(3, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return With(4, [](FakeHid& d) {
    for (int id : d.featureReads) if (id == 0xE1) return true;
    return false; }); }));  // the adapter's reader runs
  WaitForPasses(3);
  // Each device sends its own stick value, so a port's state shows which device feeds it. A value
  // of 30 on any port would mean that the old firmware was let in.
  Push(0, Report(10, 0));
  Push(1, Report(20, 0));
  Push(5, Report(30, 0));
  PadState s1, s2, s3;
  ASSERT_TRUE(WaitFor([&] {
    return Libpad_ReadState(h1, &s1) == LIBPAD_OK && s1.connected && Libpad_ReadState(h2, &s2) == LIBPAD_OK &&
           s2.connected;
  }));
  // Which device lands on which port is not fixed, so the two values are compared as a pair.
  EXPECT_EQ(std::min(s1.leftX, s2.leftX), 10);
  EXPECT_EQ(std::max(s1.leftX, s2.leftX), 20);
  ASSERT_EQ(Libpad_ReadState(h3, &s3), LIBPAD_OK);
  EXPECT_EQ(s3.connected, 0);  // old firmware: the reader ended, no third pad
  // Unsupported devices are remembered and not opened again.
  EXPECT_EQ(With(2, [](FakeHid& d) { return d.opens; }), 1);
  EXPECT_EQ(With(3, [](FakeHid& d) { return d.opens; }), 1);
  EXPECT_EQ(With(4, [](FakeHid& d) { return d.opens; }), 1);
}

TEST_F(LibpadTest, StatesCarryButtonsAndMotionAfterTenReports) {
  Add(Controller("/dev/hidraw0", 0x10, 32));
  ASSERT_EQ(Libpad_Init(), LIBPAD_OK);
  uint32_t handle = Libpad_Open(1, 0, 0);
  PadState s;
  for (int i = 1; i <= 11; i++) {
    // Reports go in one at a time, with the stick as a running number. Queued together, a later
    // one could replace the state before the test had seen the earlier one.
    Push(0, Report(uint8_t(i), 8192));
    ASSERT_TRUE(WaitFor([&] { return Libpad_ReadState(handle, &s) == LIBPAD_OK && s.leftX == i; })) << i;
    EXPECT_EQ(s.connected, 1);
    EXPECT_EQ(s.buttons, PAD_BUTTON_CROSS) << "share and PS are hidden";
    EXPECT_EQ(s.leftTrigger, 200);
    EXPECT_FLOAT_EQ(s.orientation[3], 1.0f);
    // The first ten reports still show the neutral acceleration (0, 1, 0). From the eleventh on it
    // is the calibrated one: 8192 raw becomes 1.0 on x, and the zero on y shows as 0.
    EXPECT_FLOAT_EQ(s.acceleration[0], i <= 10 ? 0.0f : 1.0f) << i;
    EXPECT_FLOAT_EQ(s.acceleration[1], i <= 10 ? 1.0f : 0.0f) << i;
  }
  // Reports too short to decode are dropped; the newest decoded state stays.
  Push(0, std::vector<uint8_t>{0x01, 1, 2, 3});
  // Seeing 99 arrive proves that the reader went on after the short report and did not stop at it.
  Push(0, Report(99, 0));
  ASSERT_TRUE(WaitFor([&] { return Libpad_ReadState(handle, &s) == LIBPAD_OK && s.leftX == 99; }));
}

TEST_F(LibpadTest, BluetoothVibrationIsChecksummed) {
  Add(Controller("/dev/hidraw0", 0x10, 78));
  ASSERT_EQ(Libpad_Init(), LIBPAD_OK);
  uint32_t handle = Libpad_Open(1, 0, 0);
  PadState s;
  Push(0, Report(5, 0));
  ASSERT_TRUE(WaitFor([&] { return Libpad_ReadState(handle, &s) == LIBPAD_OK && s.connected; }));
  ASSERT_EQ(Libpad_SetVibration(handle, 0x40, 0x80), LIBPAD_OK);
  std::vector<uint8_t> report;
  ASSERT_TRUE(WaitFor([&] {
    return With(0, [&](FakeHid& d) {
      // Other commands, such as the light bar, are recorded too, so the search goes over all
      // writes. The first strength, 0x40, is expected in byte 7 and the second, 0x80, in byte 6.
      for (const auto& w : d.writes) {
        if (w.size() == 78 && w[3] == 1 && w[6] == 0x80 && w[7] == 0x40) {
          report = w;
          return true;
        }
      }
      return false;
    });
  }));
  EXPECT_EQ(report[0], 0x11);
  EXPECT_EQ(report[1], 0xC0);
  EXPECT_EQ(report[2], 0);
  uint32_t crc = Libpad_ReportCrc(report.data(), 74);
  // The checksum covers the first 74 bytes and follows them, low byte first. The last byte is
  // widened before the shift, because moving a set top bit up by 24 would overflow an int.
  EXPECT_EQ(report[74] | (report[75] << 8) | (report[76] << 16) | (uint32_t(report[77]) << 24), crc);
  // The light bar of user slot 1 went out when the device reached the open port.
  bool light = With(0, [](FakeHid& d) {
    for (const auto& w : d.writes) {
      if (w.size() == 78 && w[3] == 2 && w[8] == 0 && w[9] == 0 && w[10] == 64) return true;
    }
    return false;
  });
  EXPECT_TRUE(light);
}

TEST_F(LibpadTest, ADuplicateAddressIsParkedAndALostDeviceComesBack) {
  Add(Controller("/dev/hidraw0", 0x10, 32));
  ASSERT_EQ(Libpad_Init(), LIBPAD_OK);
  uint32_t handle = Libpad_Open(1, 0, 0);
  PadState s;
  Push(0, Report(7, 0));
  ASSERT_TRUE(WaitFor([&] { return Libpad_ReadState(handle, &s) == LIBPAD_OK && s.connected; }));

  Add(Controller("/dev/hidraw1", 0x10, 32));  // the same controller a second time
  WaitForPasses(3);
  EXPECT_EQ(With(1, [](FakeHid& d) { return d.opens; }), 1);
  EXPECT_EQ(With(1, [](FakeHid& d) { return d.featureReads.size(); }), 1u);  // only its address

  // From here on reads of this device fail, which ends its connection. It is still listed, so a
  // later pass can open it again, and that open makes it work once more.
  With(0, [](FakeHid& d) { d.gone = true; return 0; });
  ASSERT_TRUE(WaitFor([&] { return Libpad_ReadState(handle, &s) == LIBPAD_OK && !s.connected; }));
  Push(0, Report(8, 0));
  ASSERT_TRUE(WaitFor([&] { return Libpad_ReadState(handle, &s) == LIBPAD_OK && s.connected && s.leftX == 8; }));
  EXPECT_EQ(With(0, [](FakeHid& d) { return d.opens; }), 2);
}

// A report of the adapter: its controller connected (bit 2 of byte 31 clear) or gone.
std::vector<uint8_t> AdapterReport(uint8_t leftX, bool connected) {
  std::vector<uint8_t> r = Report(leftX, 0);
  if (!connected) r[31] |= 0x04;
  // A set bit means that the controller has left, so an untouched zero byte already reads as
  // connected.
  return r;
}

// Counts the ports that show a controller and, if `sticks` is given, appends their left stick
// values. It does not clear the list, so a caller that polls must empty it before each round.
int ConnectedHandles(const std::vector<uint32_t>& handles, std::vector<uint8_t>* sticks) {
  int connected = 0;
  for (uint32_t h : handles) {
    PadState s;
    if (Libpad_ReadState(h, &s) == LIBPAD_OK && s.connected) {
      connected++;
      if (sticks) sticks->push_back(s.leftX);
    }
  }
  return connected;
}

// A controller in use by cable that also connects through the adapter stays one controller:
// the adapter ignores it (and the cable connection gets the set-up command) until it leaves.
TEST_F(LibpadTest, CableFirstThenAdapterIsOneController) {
  Add(Controller("/dev/hidraw0", 0x10, 32));
  ASSERT_EQ(Libpad_Init(), LIBPAD_OK);
  // Two ports are open so that a controller wrongly counted twice would have a place to show up.
  const std::vector<uint32_t> handles = {Libpad_Open(1, 0, 0), Libpad_Open(2, 0, 0)};
  Push(0, Report(7, 0));
  ASSERT_TRUE(WaitFor([&] { return ConnectedHandles(handles, nullptr) == 1; }));

  Add(Adapter("/dev/hidraw1", 0x10));
  for (int i = 0; i < 5; i++) Push(1, AdapterReport(50, true));
  // An empty queue proves that the adapter is being read, so the checks below do not pass merely
  // because its reports were still waiting.
  ASSERT_TRUE(WaitFor([&] { return With(1, [](FakeHid& d) { return d.reports.empty(); }); }));
  WaitForPasses(2);
  std::vector<uint8_t> sticks;
  EXPECT_EQ(ConnectedHandles(handles, &sticks), 1);
  EXPECT_EQ(sticks, std::vector<uint8_t>({7}));
  const bool setup = With(0, [](FakeHid& d) {
    for (const auto& w : d.featureWrites) {
      if (w.size() >= 2 && w[0] == LIBPAD_FEATURE_SETUP && w[1] == 2) return true;
    }
    return false;
  });
  EXPECT_TRUE(setup) << "the cable connection is told";
  // What the adapter reads of it meanwhile goes nowhere; the cable's reports still arrive.
  Push(0, Report(9, 0));
  ASSERT_TRUE(WaitFor([&] {
    std::vector<uint8_t> now;
    return ConnectedHandles(handles, &now) == 1 && now == std::vector<uint8_t>({9});
  }));
}

// The other way round the cable connection is parked; once the controller leaves the
// adapter, that connection is opened again and read.
TEST_F(LibpadTest, ParkedCableIsTakenUpWhenTheAdapterLetsGo) {
  Add(Adapter("/dev/hidraw0", 0x20));
  ASSERT_EQ(Libpad_Init(), LIBPAD_OK);
  const std::vector<uint32_t> handles = {Libpad_Open(1, 0, 0), Libpad_Open(2, 0, 0)};
  Push(0, AdapterReport(30, true));
  std::vector<uint8_t> sticks;
  // The adapter's controller must hold a port before the cable is added; otherwise the cable
  // connection could be the one that comes first.
  ASSERT_TRUE(WaitFor([&] {
    sticks.clear();
    return ConnectedHandles(handles, &sticks) == 1 && sticks == std::vector<uint8_t>({30});
  }));

  Add(Controller("/dev/hidraw1", 0x20, 32));
  WaitForPasses(3);
  EXPECT_EQ(With(1, [](FakeHid& d) { return d.opens; }), 1);
  // Only the address was read: enough to recognise the controller, with no calibration or firmware
  // request following.
  EXPECT_EQ(With(1, [](FakeHid& d) { return d.featureReads; }), std::vector<int>({0x12}));
  EXPECT_EQ(ConnectedHandles(handles, nullptr), 1);

  Push(0, AdapterReport(0, false));
  ASSERT_TRUE(WaitFor([&] { return With(1, [](FakeHid& d) { return d.opens; }) == 2; }));
  Push(1, Report(40, 0));
  ASSERT_TRUE(WaitFor([&] {
    sticks.clear();
    return ConnectedHandles(handles, &sticks) == 1 && sticks == std::vector<uint8_t>({40});
  }));
}

// A node name that an unsupported device had is looked at again once the system gives it to
// a controller.
TEST_F(LibpadTest, ANodeNameGivenToANewDeviceIsLookedAtAgain) {
  FakeHid mouse = Controller("/dev/hidraw0", 0x30, 32);
  mouse.vendor = 0x046D;
  Add(mouse);
  ASSERT_EQ(Libpad_Init(), LIBPAD_OK);
  const uint32_t handle = Libpad_Open(1, 0, 0);
  WaitForPasses(2);
  With(0, [](FakeHid& d) { d.present = false; return 0; });
  // Discovery has to see the name missing before it is used again. Adding the new device at once
  // could look like the old one still being there.
  WaitForPasses(2);
  Add(Controller("/dev/hidraw0", 0x40, 32));
  // The new device is entry 1, although it carries the same name as the hidden entry 0.
  Push(1, Report(12, 0));
  PadState s;
  ASSERT_TRUE(WaitFor([&] { return Libpad_ReadState(handle, &s) == LIBPAD_OK && s.connected; }));
  EXPECT_EQ(s.leftX, 12);
  EXPECT_EQ(With(0, [](FakeHid& d) { return d.opens; }), 1);
}

}  // namespace

namespace {

TEST_F(LibpadTest, StopAndCloseSendTheStopCommand) {
  Add(Controller("/dev/hidraw0", 0x10, 32));
  Add(Controller("/dev/hidraw1", 0x40, 32));
  ASSERT_EQ(Libpad_Init(), LIBPAD_OK);
  uint32_t h1 = Libpad_Open(1, 0, 0);
  uint32_t h2 = Libpad_Open(2, 0, 0);
  PadState s;
  Push(0, Report(1, 0));
  Push(1, Report(1, 0));
  ASSERT_TRUE(WaitFor([&] {
    return Libpad_ReadState(h1, &s) == LIBPAD_OK && s.connected && Libpad_ReadState(h2, &s) == LIBPAD_OK &&
           s.connected;
  }));
  auto stops = [&](int device) {
    return With(device, [](FakeHid& d) {
      int n = 0;
      // Adds 1 for each write in which all three tests hold: a USB-sized report with id 5 and a 3
      // in byte 2.
      for (const auto& w : d.writes) n += w.size() == 32 && w[0] == 5 && w[2] == 3;
      return n;
    });
  };
  // Which device sits behind which handle is up to discovery order: count over both.
  ASSERT_EQ(Libpad_Close(h1), LIBPAD_OK);
  ASSERT_TRUE(WaitFor([&] { return stops(0) + stops(1) == 1; }));
  Libpad_Term();
  // One stop came from closing h1, and the shutdown adds one for each of the two used ports, the
  // closed one included: 1 + 2 = 3. No wait is needed, as the writes must be done when Libpad_Term
  // returns.
  EXPECT_EQ(stops(0) + stops(1), 3);  // the stop also goes to every used port at the end
}

}  // namespace
