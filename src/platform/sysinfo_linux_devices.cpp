#include "platform/sysinfo_linux_devices.h"

#include <fcntl.h>
#include <poll.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

// Fields are separated by single spaces; a field's own spaces, tabs, newlines and backslashes are
// written as \ooo, decoded where the field lies (a decoded field is never longer). escapes: whether
// the line holds a backslash at all.
static bool SysInfo_NextMountField(char** cursor, char* end, bool escapes, std::string_view* out) {
  char* p = *cursor;
  if (p >= end) return false;
  char* space = static_cast<char*>(memchr(p, ' ', static_cast<size_t>(end - p)));
  char* stop = space ? space : end;
  *cursor = stop < end ? stop + 1 : stop;
  // Most fields hold no escape: taken whole.
  char* escape = escapes ? static_cast<char*>(memchr(p, '\\', static_cast<size_t>(stop - p))) : nullptr;
  if (!escape) {
    *out = std::string_view(p, static_cast<size_t>(stop - p));
    return stop > p;
  }
  char* to = escape;
  for (const char* from = escape; from < stop;) {
    if (*from == '\\' && stop - from >= 4 && from[1] >= '0' && from[1] <= '3' && from[2] >= '0' && from[2] <= '7' &&
        from[3] >= '0' && from[3] <= '7') {
      *to++ = static_cast<char>((from[1] - '0') << 6 | (from[2] - '0') << 3 | (from[3] - '0'));
      from += 4;
    } else {
      *to++ = *from++;
    }
  }
  *out = std::string_view(p, static_cast<size_t>(to - p));
  return to > p;
}

static uint64_t SysInfo_MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

static bool SysInfo_ParseDecimal64(const char* first, const char* last, uint64_t max, uint64_t* out) {
  if (first == last) return false;
  uint64_t value = 0;
  for (const char* p = first; p < last; ++p) {
    if (*p < '0' || *p > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

static bool SysInfo_ParseDecimal(const char* first, const char* last, uint32_t* out) {
  uint64_t value = 0;
  if (!SysInfo_ParseDecimal64(first, last, 0xFFFFFFFFu, &value)) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// Calls parse on each line of a table file, read whole into text; a line it refuses is skipped.
// E2BIG past max lines.
template <typename Entry>
static int SysInfo_ReadTable(const char* root, const char* path, bool (*parse)(char*, size_t, Entry*), size_t max,
                             std::vector<Entry>* out, SysInfoTableText* text) {
  out->clear();
  if (int error = SysInfo_ReadTableText(root, path, SYSINFO_TABLE_LIMIT, text)) return error;
  char* p = text->bytes.get();
  char* const end = p + text->length;
  size_t lines = 1;
  for (const char* at = p; (at = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)))); at++) lines++;
  out->reserve(lines < max ? lines : max);
  while (p < end) {
    char* stop = static_cast<char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!stop) stop = end;
    Entry entry;
    if (parse(p, static_cast<size_t>(stop - p), &entry)) {
      if (out->size() == max) return E2BIG;
      out->push_back(entry);
    }
    p = stop + 1;
  }
  return 0;
}

bool SysInfo_ParseMountInfoLine(char* line, size_t length, SysInfoMount* out) {
  if (length > SYSINFO_MOUNT_LINE_MAX) return false;
  if (length && line[length - 1] == '\n') --length;
  char* cursor = line;
  char* end = line + length;
  const bool escapes = length && memchr(line, '\\', length) != nullptr;
  const auto next = [&](std::string_view* field) { return SysInfo_NextMountField(&cursor, end, escapes, field); };
  std::string_view field;
  // mount id, parent id, major:minor, root, mount point, options, optional fields, "-",
  // file-system type, source, super options.
  if (!next(&field) || !next(&field) || !next(&field)) return false;
  const size_t colon = field.find(':');
  if (colon == std::string_view::npos ||
      !SysInfo_ParseDecimal(field.data(), field.data() + colon, &out->major) ||
      !SysInfo_ParseDecimal(field.data() + colon + 1, field.data() + field.size(), &out->minor))
    return false;
  if (!next(&out->root) || !next(&out->mountPoint) || !next(&field)) return false;
  do {
    if (!next(&field)) return false;
  } while (field != "-");
  if (!next(&out->fsType)) return false;
  // The source may be empty text ("none" is usual, but not required).
  if (!next(&out->source)) out->source = {};
  return true;
}

int SysInfo_ReadMounts(const char* root, std::vector<SysInfoMount>* out, SysInfoTableText* text) {
  return SysInfo_ReadTable(root, "proc/self/mountinfo", SysInfo_ParseMountInfoLine, SYSINFO_MAX_MOUNTS, out, text);
}

bool SysInfo_ParsePartitionLine(char* line, size_t length, SysInfoPartition* out) {
  if (length > SYSINFO_MOUNT_LINE_MAX) return false;
  char* p = line;
  char* end = line + length;
  char* fields[4][2];
  int count = 0;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
    if (p == end) break;
    if (count == 4) return false;
    fields[count][0] = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\n') ++p;
    fields[count++][1] = p;
  }
  // The heading ("major minor  #blocks  name") and the blank line under it fail here.
  if (count != 4 || !SysInfo_ParseDecimal(fields[0][0], fields[0][1], &out->major) ||
      !SysInfo_ParseDecimal(fields[1][0], fields[1][1], &out->minor) ||
      !SysInfo_ParseDecimal64(fields[2][0], fields[2][1], UINT64_MAX, &out->blocks))
    return false;
  const size_t nameLength = static_cast<size_t>(fields[3][1] - fields[3][0]);
  if (nameLength > SYSINFO_BLOCK_NAME_MAX) return false;
  out->name = std::string_view(fields[3][0], nameLength);
  if (out->name == "." || out->name == "..") return false;
  // sysfs names a device whose name holds a slash ("cciss/c0d0") with '!' in its place.
  std::replace(fields[3][0], fields[3][1], '/', '!');
  return true;
}

int SysInfo_ReadPartitions(const char* root, std::vector<SysInfoPartition>* out, SysInfoTableText* text) {
  return SysInfo_ReadTable(root, "proc/partitions", SysInfo_ParsePartitionLine, SYSINFO_MAX_PARTITIONS, out, text);
}

namespace {

constexpr uint16_t SYSINFO_HID_PAGE_BUTTON = 9;
constexpr int SYSINFO_HID_MAX_LOCAL_USAGES = 64;

struct HidLocalState {
  uint32_t usages[SYSINFO_HID_MAX_LOCAL_USAGES];
  int usageCount;
  uint32_t minimum;
  uint32_t maximum;
  bool haveMinimum;
  bool haveMaximum;
};

}  // namespace

static uint32_t SysInfo_HidItemValue(const uint8_t* data, int size) {
  uint32_t value = 0;
  for (int i = 0; i < size; i++) value |= static_cast<uint32_t>(data[i]) << (8 * i);
  return value;
}

bool SysInfo_ParseHidCollections(const uint8_t* descriptor, size_t length, SysInfoHidCollections* out) {
  memset(out, 0, sizeof(*out));
  HidLocalState local = {};
  uint32_t usagePage = 0;
  uint32_t reportCount = 0;
  int depth = 0;
  size_t at = 0;
  while (at < length) {
    const uint8_t prefix = descriptor[at++];
    if (prefix == 0xFE) return false;  // long items: reserved, no device uses them
    const int size = (prefix & 3) == 3 ? 4 : prefix & 3;
    if (length - at < static_cast<size_t>(size)) return false;
    const uint32_t value = SysInfo_HidItemValue(descriptor + at, size);
    at += static_cast<size_t>(size);
    const int type = prefix >> 2 & 3;
    const int tag = prefix >> 4;
    if (type == 1) {  // global
      if (tag == 0) usagePage = value & 0xFFFF;
      if (tag == 9) reportCount = value;
    } else if (type == 2) {  // local
      // A four-byte usage carries its own page in the high half.
      const uint32_t full = size == 4 ? value : (usagePage << 16 | (value & 0xFFFF));
      if (tag == 0 && local.usageCount < SYSINFO_HID_MAX_LOCAL_USAGES) local.usages[local.usageCount++] = full;
      if (tag == 1) local.minimum = full, local.haveMinimum = true;
      if (tag == 2) local.maximum = full, local.haveMaximum = true;
    } else if (type == 0) {  // main
      if (tag == 0xA) {
        if (depth == SYSINFO_HID_MAX_DEPTH) return false;
        const uint32_t usage = local.usageCount ? local.usages[0] : local.haveMinimum ? local.minimum : usagePage << 16;
        const SysInfoHidUsage u = {static_cast<uint16_t>(usage >> 16), static_cast<uint16_t>(usage)};
        if (depth == 0 && !out->haveTop) {
          out->haveTop = true;
          out->top = u;
        } else {
          if (out->count == SYSINFO_HID_MAX_COLLECTIONS) return false;
          out->links[out->count++] = u;
        }
        ++depth;
      } else if (tag == 0xC) {
        if (depth == 0) return false;
        --depth;
      } else if (tag == 8) {
        const bool variable = value & 2;
        const uint32_t first = local.usageCount ? local.usages[0] : local.minimum;
        if ((local.usageCount || local.haveMinimum) && first >> 16 == SYSINFO_HID_PAGE_BUTTON) {
          uint64_t usages = reportCount;
          if (variable && !local.usageCount && local.haveMaximum && local.maximum >= local.minimum) {
            const uint64_t range = static_cast<uint64_t>(local.maximum - local.minimum) + 1;
            if (range < usages) usages = range;
          }
          const uint64_t total = static_cast<uint64_t>(out->buttonInputUsages) + usages;
          out->buttonInputUsages = total > 0xFFFF ? 0xFFFF : static_cast<int>(total);
        }
      }
      if (tag == 8 || tag == 9 || tag == 0xA || tag == 0xB) local = HidLocalState{};
    }
  }
  return true;
}

static int SysInfo_HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool SysInfo_ParseAtaIdWords(const char* text, size_t length, uint8_t out[SYSINFO_ATA_ID_WORDS * 2]) {
  int words = 0;
  size_t at = 0;
  for (;;) {
    while (at < length && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r')) ++at;
    if (at == length || text[at] == 0) break;
    if (words == SYSINFO_ATA_ID_WORDS || length - at < 4) return false;
    uint32_t word = 0;
    for (int i = 0; i < 4; i++) {
      const int digit = SysInfo_HexDigit(text[at + i]);
      if (digit < 0) return false;
      word = word << 4 | static_cast<uint32_t>(digit);
    }
    at += 4;
    if (at < length && SysInfo_HexDigit(text[at]) >= 0) return false;
    out[words * 2] = static_cast<uint8_t>(word);
    out[words * 2 + 1] = static_cast<uint8_t>(word >> 8);
    ++words;
  }
  return words == SYSINFO_ATA_ID_WORDS;
}

bool SysInfo_ParseHciCommandComplete(const uint8_t* packet, size_t length, uint16_t opcode, const uint8_t** params,
                                     size_t* count) {
  // Event packet 4, Command Complete 0x0E: parameter length, command credits, opcode, return
  // parameters.
  if (length < 6 || packet[0] != 0x04 || packet[1] != 0x0E || packet[2] < 3 || packet[2] > length - 3) return false;
  if ((packet[4] | packet[5] << 8) != opcode) return false;
  *params = packet + 6;
  *count = static_cast<size_t>(packet[2]) - 3;
  return true;
}

bool SysInfo_IsHciCommandRefused(const uint8_t* packet, size_t length, uint16_t opcode) {
  // Command Status 0x0F: status, command credits, opcode.
  return length >= 7 && packet[0] == 0x04 && packet[1] == 0x0F && packet[2] >= 4 && packet[2] <= length - 3 &&
         packet[3] != 0 && (packet[5] | packet[6] << 8) == opcode;
}

static uint64_t SysInfo_Le64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; i--) value = value << 8 | bytes[i];
  return value;
}

bool SysInfo_ParseHciVersion(const uint8_t* params, size_t count, SysInfoHciVersion* out) {
  if (count < 9 || params[0] != 0) return false;
  out->hciVersion = params[1];
  out->hciRevision = static_cast<uint16_t>(params[2] | params[3] << 8);
  out->lmpVersion = params[4];
  out->manufacturer = static_cast<uint16_t>(params[5] | params[6] << 8);
  out->lmpSubversion = static_cast<uint16_t>(params[7] | params[8] << 8);
  return true;
}

bool SysInfo_ParseHciFeatures(const uint8_t* params, size_t count, uint64_t* features) {
  if (count < 9 || params[0] != 0) return false;
  *features = SysInfo_Le64(params + 1);
  return true;
}

bool SysInfo_ParseHciExtendedFeatures(const uint8_t* params, size_t count, uint8_t page, uint64_t* features) {
  // Status, page, highest page, the page's eight bytes.
  if (count < 11 || params[0] != 0 || params[1] != page) return false;
  *features = SysInfo_Le64(params + 3);
  return true;
}

namespace {

// The kernel's HCI socket interface (linux/bluetooth headers are not installed everywhere).
constexpr int SYSINFO_AF_BLUETOOTH = 31;
constexpr int SYSINFO_BTPROTO_HCI = 1;
constexpr int SYSINFO_SOL_HCI = 0;
constexpr int SYSINFO_HCI_FILTER = 2;
struct SysInfoHciAddress {
  sa_family_t family;
  unsigned short device;
  unsigned short channel;  // 0: raw
};
struct SysInfoHciFilter {
  uint32_t typeMask;
  uint32_t eventMask[2];
  uint16_t opcode;
};
static_assert(sizeof(SysInfoHciAddress) == 6 && offsetof(SysInfoHciAddress, channel) == 4, "sockaddr_hci");
static_assert(offsetof(SysInfoHciFilter, opcode) == 12, "hci_ufilter");

}  // namespace

int SysInfo_HciCommand(int device, uint16_t opcode, const uint8_t* params, size_t count, uint8_t* answer, size_t size,
                       size_t* length) {
  *length = 0;
  if (device < 0 || device > 0xFFFF || count > 255) return EINVAL;
  const int fd = socket(SYSINFO_AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, SYSINFO_BTPROTO_HCI);
  if (fd < 0) return errno;
  int error = 0;
  // Only event packets, only Command Complete and Command Status.
  const SysInfoHciFilter filter = {1u << 4, {1u << 0x0E | 1u << 0x0F, 0}, 0};
  SysInfoHciAddress address = {static_cast<sa_family_t>(SYSINFO_AF_BLUETOOTH), static_cast<unsigned short>(device), 0};
  uint8_t command[4 + 255] = {0x01, static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8),
                              static_cast<uint8_t>(count)};
  if (count) memcpy(command + 4, params, count);
  if (setsockopt(fd, SYSINFO_SOL_HCI, SYSINFO_HCI_FILTER, &filter, sizeof(filter)) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      write(fd, command, 4 + count) != static_cast<ssize_t>(4 + count)) {
    error = errno;
    close(fd);
    return error;
  }
  error = ETIMEDOUT;
  const uint64_t deadline = SysInfo_MonotonicMs() + SYSINFO_HCI_TIMEOUT_MS;
  for (int packets = 0; packets < SYSINFO_HCI_MAX_PACKETS; packets++) {
    const uint64_t now = SysInfo_MonotonicMs();
    if (now >= deadline) break;
    pollfd wait = {fd, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(deadline - now));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    uint8_t packet[SYSINFO_HCI_EVENT_MAX];
    const ssize_t n = read(fd, packet, sizeof(packet));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error = errno;
      break;
    }
    const uint8_t* returned = nullptr;
    size_t returnedCount = 0;
    if (SysInfo_ParseHciCommandComplete(packet, static_cast<size_t>(n), opcode, &returned, &returnedCount)) {
      *length = returnedCount < size ? returnedCount : size;
      if (*length) memcpy(answer, returned, *length);
      error = 0;
      break;
    }
    if (SysInfo_IsHciCommandRefused(packet, static_cast<size_t>(n), opcode)) {
      error = EIO;
      break;
    }
  }
  close(fd);
  return error;
}

bool SysInfo_IsAtaIdentifyValid(const uint8_t data[SYSINFO_ATA_ID_WORDS * 2]) {
  bool zero = true;
  uint8_t sum = 0;
  for (int i = 0; i < SYSINFO_ATA_ID_WORDS * 2; i++) {
    zero = zero && data[i] == 0;
    sum = static_cast<uint8_t>(sum + data[i]);
  }
  if (zero) return false;
  return data[510] != 0xA5 || sum == 0;
}

int SysInfo_AtaPassThroughIdentify(const char* node, uint8_t out[SYSINFO_ATA_ID_WORDS * 2]) {
  const int fd = open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode)) {
    close(fd);
    return ENOTBLK;
  }
  // ATA PASS-THROUGH (16): PIO data-in, the transfer length in the sector count field, counted in
  // blocks, read from the device; one block of IDENTIFY DEVICE (0xEC).
  uint8_t cdb[16] = {0x85, 4 << 1, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};
  uint8_t data[SYSINFO_ATA_ID_WORDS * 2] = {};
  uint8_t sense[32] = {};
  sg_io_hdr_t io = {};
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_FROM_DEV;
  io.cmd_len = sizeof(cdb);
  io.cmdp = cdb;
  io.dxfer_len = sizeof(data);
  io.dxferp = data;
  io.mx_sb_len = sizeof(sense);
  io.sbp = sense;
  io.timeout = SYSINFO_ATA_PASS_THROUGH_TIMEOUT_MS;
  const int result = ioctl(fd, SG_IO, &io);
  const int error = errno;
  close(fd);
  if (result != 0) return error;
  if (io.status != 0 || io.host_status != 0 || (io.driver_status & 0x0F) != 0 || io.resid != 0) return EIO;
  if (!SysInfo_IsAtaIdentifyValid(data)) return EINVAL;
  memcpy(out, data, sizeof(data));
  return 0;
}
