#pragma once
// HID devices over Linux hidraw nodes, enumerated through libudev: attributes, the report
// lengths and vendor feature values parsed from the report descriptor, feature reports, and
// input and output reports.

#include <cstdint>

constexpr int PLAT_HID_PATH_MAX = 256;
constexpr int PLAT_HID_VALUE_MAX = 64;

struct PlatHidValueCap {
  uint8_t reportId;
  uint16_t usagePage;
  uint16_t usage;
  uint16_t reportCount;
};

struct PlatHidCaps {
  int inputReportLength;  // bytes, report id included (one byte even without report ids)
  int outputReportLength;
  int featureReportLength;
  int featureValueCount;
  PlatHidValueCap featureValues[PLAT_HID_VALUE_MAX];
};

// Paths of the present hidraw nodes ("/dev/hidrawN"), at most max; the count found.
int Plat_HidEnumerate(char (*paths)[PLAT_HID_PATH_MAX], int max);
// A device handle (>= 0), or -1.
intptr_t Plat_HidOpen(const char* path);
void Plat_HidClose(intptr_t device);
// Vendor, product and release number (BCD) of the device behind the node.
bool Plat_HidGetAttributes(intptr_t device, uint16_t* vendor, uint16_t* product, uint16_t* version);
bool Plat_HidGetCaps(intptr_t device, PlatHidCaps* caps);
// The descriptor parser itself, for any descriptor bytes. False on a malformed descriptor.
bool Plat_HidParseDescriptor(const uint8_t* descriptor, int length, PlatHidCaps* caps);
// buffer[0] is the report id. Byte counts, or -1.
int Plat_HidGetFeature(intptr_t device, uint8_t* buffer, int size);
int Plat_HidSetFeature(intptr_t device, const uint8_t* buffer, int size);
// Waits at most timeoutMsec: bytes read, 0 when nothing came, -1 on failure (device gone).
int Plat_HidRead(intptr_t device, uint8_t* buffer, int size, int timeoutMsec);
int Plat_HidWrite(intptr_t device, const uint8_t* buffer, int size);

// Virtual HID devices through /dev/uhid, so that the layer above can be run against the kernel
// without hardware. Null when the machine offers no uhid. Feature requests are answered on the
// device's own thread by the callback (the byte count, or negative to fail the request).
struct PlatUhid;
using PlatUhidFeatureAnswer = int (*)(void* user, uint8_t reportId, uint8_t* buffer, int size);
PlatUhid* Plat_UhidCreate(const char* name, uint16_t vendor, uint16_t product, uint16_t version,
                          const uint8_t* descriptor, int length, PlatUhidFeatureAnswer answer, void* user);
bool Plat_UhidInput(PlatUhid* device, const uint8_t* report, int length);
// Output reports written to the device so far, and the newest one's bytes.
int Plat_UhidOutputCount(PlatUhid* device);
int Plat_UhidLastOutput(PlatUhid* device, uint8_t* buffer, int size);
void Plat_UhidDestroy(PlatUhid* device);
