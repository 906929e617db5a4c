/*
 * Finds and talks to HID devices through hidraw nodes and udev, and can set up virtual ones
 * through /dev/uhid. A path from enumeration is opened to a file descriptor that travels as an
 * intptr_t, and the attribute, caps, feature and read/write calls work on it without shared state.
 * Caps come from the raw report descriptor, run through a parser that needs no device. A virtual
 * device owns its descriptor and a thread that answers kernel requests and records output reports
 * under a mutex, so it has its own destroy call.
 */
#include "platform/hidraw.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

int Plat_HidEnumerate(char (*paths)[PLAT_HID_PATH_MAX], int max) {
  udev* u = udev_new();
  if (!u) return 0;
  int count = 0;
  udev_enumerate* e = udev_enumerate_new(u);
  if (e) {
    udev_enumerate_add_match_subsystem(e, "hidraw");
    udev_enumerate_scan_devices(e);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
      if (count >= max) break;
      udev_device* d = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
      // A device unplugged between the scan and this lookup is passed over.
      if (!d) continue;
      const char* node = udev_device_get_devnode(d);
      // node belongs to d, so the path is copied before d is released. A path too long for its
      // slot is skipped, since a shortened one would name another node or none.
      if (node && strlen(node) < PLAT_HID_PATH_MAX) snprintf(paths[count++], PLAT_HID_PATH_MAX, "%s", node);
      udev_device_unref(d);
    }
    udev_enumerate_unref(e);
  }
  udev_unref(u);
  return count;
}

intptr_t Plat_HidOpen(const char* path) {
  // Non-blocking, so a read that finds nothing after poll reports EAGAIN, which Plat_HidRead turns
  // into 0, instead of hanging past the caller's timeout.
  int fd = open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
  return fd < 0 ? -1 : fd;
}

void Plat_HidClose(intptr_t device) {
  // The -1 of a failed open is ignored here.
  if (device >= 0) close(static_cast<int>(device));
}

// The release number: the input device's id/version (USB and Bluetooth alike), else the USB
// device's bcdDevice.
static uint16_t Plat_HidVersion(udev* u, udev_device* hid) {
  unsigned long version = 0;
  bool found = false;
  if (udev_enumerate* e = udev_enumerate_new(u)) {
    udev_enumerate_add_match_parent(e, hid);
    udev_enumerate_add_match_subsystem(e, "input");
    udev_enumerate_scan_devices(e);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
      udev_device* d = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
      if (!d) continue;
      // Children without this attribute, such as event nodes, are passed over until one has it.
      // The text is hexadecimal ("0111" gives 0x0111) and belongs to d, so it is parsed before d
      // is released.
      const char* text = udev_device_get_sysattr_value(d, "id/version");
      if (text) {
        version = strtoul(text, nullptr, 16);
        found = true;
      }
      udev_device_unref(d);
      if (found) break;
    }
    udev_enumerate_unref(e);
  }
  if (!found) {
    // This parent is borrowed from hid and must not be unreferenced.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hid, "usb", "usb_device");
    const char* text = usb ? udev_device_get_sysattr_value(usb, "bcdDevice") : nullptr;
    if (text) version = strtoul(text, nullptr, 16);
  }
  return static_cast<uint16_t>(version);
}

// The ioctl alone decides the result. The version is best effort: it stays 0, with a true return,
// when fstat or udev fails.
bool Plat_HidGetAttributes(intptr_t device, uint16_t* vendor, uint16_t* product, uint16_t* version) {
  hidraw_devinfo info = {};
  if (ioctl(static_cast<int>(device), HIDIOCGRAWINFO, &info) < 0) return false;
  *vendor = static_cast<uint16_t>(info.vendor);
  *product = static_cast<uint16_t>(info.product);
  *version = 0;
  struct stat st;
  if (fstat(static_cast<int>(device), &st) != 0) return true;
  udev* u = udev_new();
  if (!u) return true;
  // The handle carries no path, so the device is looked up by its device number. The hid parent is
  // borrowed from node, which is therefore released only after the version is read.
  if (udev_device* node = udev_device_new_from_devnum(u, 'c', st.st_rdev)) {
    if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(node, "hid", nullptr))
      *version = Plat_HidVersion(u, hid);
    udev_device_unref(node);
  }
  udev_unref(u);
  return true;
}

constexpr uint64_t PLAT_HID_REPORT_MAX = 1 << 16;

// Report bits per report id and kind (0 input, 1 output, 2 feature).
struct PlatHidParse {
  // Row 0 collects the fields of a descriptor that declares no report id, as the parser refuses an
  // explicit id 0.
  uint64_t bits[256][3];
  bool usesIds;
};

static void Plat_HidAddValue(PlatHidCaps* caps, uint8_t id, uint32_t page, uint32_t usage,
                             uint32_t count) {
  // Values past the limit are dropped without failing the parse; their bits still count toward the
  // report lengths.
  if (caps->featureValueCount >= PLAT_HID_VALUE_MAX) return;
  caps->featureValues[caps->featureValueCount++] = {id, static_cast<uint16_t>(page),
                                                    static_cast<uint16_t>(usage),
                                                    static_cast<uint16_t>(count)};
}

// Walks items made of a prefix byte and its little-endian data. Global items stay in force until
// changed, local ones last until the next main item, and main items turn both into report bits.
// caps is cleared first and filled along the way, so after a false return it may be partly filled.
bool Plat_HidParseDescriptor(const uint8_t* d, int length, PlatHidCaps* caps) {
  memset(caps, 0, sizeof(*caps));
  // About 6 KB of counters, kept per thread instead of on the stack, hence the clearing on each
  // call.
  static thread_local PlatHidParse parse;
  memset(&parse, 0, sizeof(parse));
  struct Globals {
    uint32_t page, size, count, id;
  } g = {}, stack[8];
  int depth = 0;
  uint32_t usage = 0, usagePage = 0;
  bool haveUsage = false;
  for (int i = 0; i < length;) {
    uint8_t prefix = d[i++];
    if (prefix == 0xFE) {  // long item: skipped
      // The data size and the tag must both be present; the skip covers these two bytes plus the
      // data.
      if (i + 1 >= length) return false;
      i += 2 + d[i];
      continue;
    }
    // The low two bits give the data size, where code 3 means four bytes. Prefix 0x75 has one data
    // byte, type 1 and tag 7, so 0x75 0x08 sets g.size to 8.
    int n = prefix & 3;
    if (n == 3) n = 4;
    if (i + n > length) return false;
    uint32_t v = 0;
    for (int k = 0; k < n; k++) v |= static_cast<uint32_t>(d[i + k]) << (8 * k);
    i += n;
    int type = (prefix >> 2) & 3, tag = prefix >> 4;
    if (type == 1) {  // global
      switch (tag) {
        case 0: g.page = v; break;
        case 7: g.size = v; break;
        case 8:
          // This range also keeps g.id a valid index into parse.bits.
          if (v == 0 || v > 255) return false;
          g.id = v;
          parse.usesIds = true;
          break;
        case 9: g.count = v; break;
        case 10:
          // Push and pop save and restore all the globals together, the report id included. A
          // ninth nested push or a pop without a push rejects the descriptor.
          if (depth >= 8) return false;
          stack[depth++] = g;
          break;
        case 11:
          if (depth <= 0) return false;
          g = stack[--depth];
          break;
        default: break;
      }
    } else if (type == 2) {  // local: the first usage names the item
      if (tag == 0 && !haveUsage) {
        // A four-byte usage carries its own page in the upper half: 0xFF000001 is page 0xFF00,
        // usage 1. For shorter ones usagePage stays 0, and the feature value then takes the global
        // page.
        usage = n == 4 ? (v & 0xFFFF) : v;
        usagePage = n == 4 ? (v >> 16) : 0;
        haveUsage = true;
      } else if (tag == 1 && !haveUsage) {
        usage = v;  // usage minimum
        usagePage = 0;
        haveUsage = true;
      }
    } else if (type == 0) {  // main
      // Other main items, such as collections, get -1: they add no bits but still end the local
      // state below.
      int kind = tag == 8 ? 0 : tag == 9 ? 1 : tag == 11 ? 2 : -1;
      if (kind >= 0) {
        // Widened before multiplying, so that two large 32-bit values cannot wrap around and slip
        // under the limit.
        uint64_t bits = static_cast<uint64_t>(g.size) * g.count;
        if (bits > 0xFFFFF) return false;
        parse.bits[g.id][kind] += bits;
        bool constant = v & 1;
        // Constant fields are padding: they lengthen the report but are not listed as values.
        // One-bit fields are not listed either.
        if (kind == 2 && !constant && g.size > 1)
          Plat_HidAddValue(caps, static_cast<uint8_t>(g.id), usagePage ? usagePage : g.page, usage, g.count);
      }
      // Without this reset a collection's usage would name the first field inside it.
      haveUsage = false;
      usage = usagePage = 0;
    }
  }
  int* lengths[3] = {&caps->inputReportLength, &caps->outputReportLength, &caps->featureReportLength};
  for (int id = 0; id < 256; id++) {
    for (int kind = 0; kind < 3; kind++) {
      if (!parse.bits[id][kind]) continue;
      // Rounds up to whole bytes and adds the id byte: 64 fields of 8 bits are 512 bits, (512 + 7)
      // / 8 is 64, so the length is 65. Each caps length ends up as the largest over all ids, and
      // stays 0 for a kind without fields.
      uint64_t bytes = (parse.bits[id][kind] + 7) / 8 + 1;
      if (bytes > PLAT_HID_REPORT_MAX) return false;
      if (static_cast<int>(bytes) > *lengths[kind]) *lengths[kind] = static_cast<int>(bytes);
    }
  }
  return true;
}

bool Plat_HidGetCaps(intptr_t device, PlatHidCaps* caps) {
  int fd = static_cast<int>(device);
  int size = 0;
  if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) return false;
  hidraw_report_descriptor descriptor = {};
  // The kernel reads this field to learn how many bytes to copy, so it is set before the call.
  descriptor.size = static_cast<uint32_t>(size);
  if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return false;
  return Plat_HidParseDescriptor(descriptor.value, size, caps);
}

int Plat_HidGetFeature(intptr_t device, uint8_t* buffer, int size) {
  // The request code itself encodes size, so it is built anew for each call.
  int result = ioctl(static_cast<int>(device), HIDIOCGFEATURE(size), buffer);
  return result < 0 ? -1 : result;
}

int Plat_HidSetFeature(intptr_t device, const uint8_t* buffer, int size) {
  int result = ioctl(static_cast<int>(device), HIDIOCSFEATURE(size), buffer);
  return result < 0 ? -1 : result;
}

int Plat_HidRead(intptr_t device, uint8_t* buffer, int size, int timeoutMsec) {
  pollfd p = {static_cast<int>(device), POLLIN, 0};
  int ready = poll(&p, 1, timeoutMsec);
  // An interrupted wait or read counts as nothing received, and the caller can simply call again.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
  ssize_t n = read(static_cast<int>(device), buffer, static_cast<size_t>(size));
  if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  return static_cast<int>(n);
}

int Plat_HidWrite(intptr_t device, const uint8_t* buffer, int size) {
  ssize_t n = write(static_cast<int>(device), buffer, static_cast<size_t>(size));
  return n < 0 ? -1 : static_cast<int>(n);
}

// fd, answer and user are set before the thread starts and stay unchanged while it runs. lock
// guards outputs, lastOutputSize and lastOutput, which the thread writes and callers read.
struct PlatUhid {
  int fd;
  PlatUhidFeatureAnswer answer;
  void* user;
  std::thread thread;
  std::atomic<bool> running;
  std::mutex lock;
  int outputs;
  int lastOutputSize;
  uint8_t lastOutput[UHID_DATA_MAX];
};

// uhid takes one whole event per write, so a short count is a failure.
static bool Plat_UhidWrite(int fd, const uhid_event& e) {
  return write(fd, &e, sizeof(e)) == static_cast<ssize_t>(sizeof(e));
}

// Runs on the device's thread. The kernel keeps the requester waiting for a reply with the same
// id, so a failed request is answered too. A set request is acknowledged with the zero err left by
// the memset, and its data is not kept.
static void Plat_UhidAnswer(PlatUhid* d, const uhid_event& request) {
  static thread_local uhid_event reply;
  memset(&reply, 0, sizeof(reply));
  if (request.type == UHID_GET_REPORT) {
    reply.type = UHID_GET_REPORT_REPLY;
    reply.u.get_report_reply.id = request.u.get_report.id;
    uint8_t* data = reply.u.get_report_reply.data;
    // The id is in place before the callback runs. A missing callback or a negative count becomes
    // EIO with size 0, and a count above UHID_DATA_MAX is cut to it.
    data[0] = request.u.get_report.rnum;
    int n = d->answer ? d->answer(d->user, request.u.get_report.rnum, data, UHID_DATA_MAX) : -1;
    reply.u.get_report_reply.err = n < 0 ? EIO : 0;
    reply.u.get_report_reply.size = static_cast<uint16_t>(n < 0 ? 0 : n > UHID_DATA_MAX ? UHID_DATA_MAX : n);
  } else {
    reply.type = UHID_SET_REPORT_REPLY;
    reply.u.set_report_reply.id = request.u.set_report.id;
  }
  Plat_UhidWrite(d->fd, reply);
}

static void Plat_UhidThread(PlatUhid* d) {
  static thread_local uhid_event e;
  while (d->running) {
    pollfd p = {d->fd, POLLIN, 0};
    // The timeout lets an idle loop notice within about 20 ms that running has turned false, which
    // bounds the join in Plat_UhidDestroy.
    if (poll(&p, 1, 20) <= 0) continue;
    if (read(d->fd, &e, sizeof(e)) <= 0) continue;
    if (e.type == UHID_GET_REPORT || e.type == UHID_SET_REPORT) {
      Plat_UhidAnswer(d, e);
    } else if (e.type == UHID_OUTPUT) {
      std::lock_guard<std::mutex> lock(d->lock);
      d->outputs++;
      d->lastOutputSize = e.u.output.size > UHID_DATA_MAX ? UHID_DATA_MAX : e.u.output.size;
      memcpy(d->lastOutput, e.u.output.data, d->lastOutputSize);
    }
  }
}

PlatUhid* Plat_UhidCreate(const char* name, uint16_t vendor, uint16_t product, uint16_t version,
                          const uint8_t* descriptor, int length, PlatUhidFeatureAnswer answer, void* user) {
  // The upper bound keeps the copy into rd_data within its array.
  if (length <= 0 || length > HID_MAX_DESCRIPTOR_SIZE) return nullptr;
  int fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  static thread_local uhid_event e;
  memset(&e, 0, sizeof(e));
  e.type = UHID_CREATE2;
  snprintf(reinterpret_cast<char*>(e.u.create2.name), sizeof(e.u.create2.name), "%s", name);
  e.u.create2.rd_size = static_cast<uint16_t>(length);
  e.u.create2.bus = 0x03;  // USB
  e.u.create2.vendor = vendor;
  e.u.create2.product = product;
  e.u.create2.version = version;
  memcpy(e.u.create2.rd_data, descriptor, length);
  if (!Plat_UhidWrite(fd, e)) {
    close(fd);
    return nullptr;
  }
  // The parentheses zero the members, so the output count and last size start at 0.
  PlatUhid* d = new PlatUhid();
  d->fd = fd;
  d->answer = answer;
  d->user = user;
  // Set before the thread starts, or its loop could end at once.
  d->running = true;
  d->thread = std::thread(Plat_UhidThread, d);
  return d;
}

bool Plat_UhidInput(PlatUhid* d, const uint8_t* report, int length) {
  if (!d || length <= 0 || length > UHID_DATA_MAX) return false;
  static thread_local uhid_event e;
  memset(&e, 0, sizeof(e));
  e.type = UHID_INPUT2;
  e.u.input2.size = static_cast<uint16_t>(length);
  memcpy(e.u.input2.data, report, length);
  return Plat_UhidWrite(d->fd, e);
}

int Plat_UhidOutputCount(PlatUhid* d) {
  std::lock_guard<std::mutex> lock(d->lock);
  return d->outputs;
}

// Returns the bytes copied, 0 before the first output. The count is read under a separate lock, so
// a newer report may arrive between the two calls.
int Plat_UhidLastOutput(PlatUhid* d, uint8_t* buffer, int size) {
  std::lock_guard<std::mutex> lock(d->lock);
  int n = d->lastOutputSize < size ? d->lastOutputSize : size;
  memcpy(buffer, d->lastOutput, n);
  return n;
}

void Plat_UhidDestroy(PlatUhid* d) {
  if (!d) return;
  d->running = false;
  // The thread uses d and its fd, so it must end before either goes away. The answer callback must
  // not call this, as the thread would then join itself.
  d->thread.join();
  uhid_event e;
  memset(&e, 0, sizeof(e));
  e.type = UHID_DESTROY;
  Plat_UhidWrite(d->fd, e);
  close(d->fd);
  delete d;
}
