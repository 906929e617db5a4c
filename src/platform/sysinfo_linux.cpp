#include "platform/sysinfo_linux.h"
#include "platform/sysinfo_linux_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The folders walked so far, root first; every descriptor is closed with the walk.
struct SysInfoWalk {
  int fds[SYSINFO_MAX_DEPTH + 1];
  int depth = -1;
  ~SysInfoWalk() {
    for (int i = 0; i <= depth; ++i) close(fds[i]);
  }
  int top() const { return fds[depth]; }
  void toRoot() {
    while (depth > 0) close(fds[depth--]);
  }
};

struct SysInfoFd {
  int fd = -1;
  ~SysInfoFd() {
    if (fd >= 0) close(fd);
  }
};

// Takes the next component off the front of pending.
std::string SysInfo_NextComponent(std::string* pending) {
  size_t start = pending->find_first_not_of('/');
  if (start == std::string::npos) {
    pending->clear();
    return std::string();
  }
  size_t end = pending->find('/', start);
  std::string name = pending->substr(start, end == std::string::npos ? std::string::npos : end - start);
  pending->erase(0, end == std::string::npos ? pending->size() : end);
  return name;
}

bool SysInfo_OnlySlashes(const std::string& text) { return text.find_first_not_of('/') == std::string::npos; }

}  // namespace

// The kernel's own resolution below a root (Linux 5.6); off when it is missing or refused.
static bool s_sysInfoKernelResolve = true;

void SysInfo_UseKernelResolve(bool use) { s_sysInfoKernelResolve = use; }

// The root one section holds open on this thread (fd -1: none).
namespace {
struct SysInfoHeldRoot {
  std::string root;
  int fd = -1;
};
thread_local SysInfoHeldRoot t_sysInfoHeld;
}  // namespace

SysInfoRootHold::SysInfoRootHold(const char* root) {
  if (t_sysInfoHeld.fd >= 0) return;  // an outer hold serves
  t_sysInfoHeld.root = root;  // first: nothing is open yet should this allocation fail
  t_sysInfoHeld.fd = open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
  // Not opened: every read opens the root again and fails as it would have.
  owner = t_sysInfoHeld.fd >= 0;
}

SysInfoRootHold::~SysInfoRootHold() {
  if (!owner) return;
  close(t_sysInfoHeld.fd);
  t_sysInfoHeld.fd = -1;
  t_sysInfoHeld.root.clear();
}

// The walk below, done by the kernel in one call: -1 when the kernel cannot, else 0 or errno.
static int SysInfo_OpenInRoot(const char* root, const char* path, int flags, int* result) {
  SysInfoFd rootFd;
  int base = t_sysInfoHeld.fd;
  if (base < 0 || t_sysInfoHeld.root != root) {
    rootFd.fd = open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd.fd < 0) return errno;
    base = rootFd.fd;
  }
  open_how how = {};
  // Non-blocking, so that a pipe met at the end is refused below rather than waited on.
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NONBLOCK));
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  // A ".." resolved while anything on the system is renamed or mounted fails with EAGAIN, as the
  // kernel cannot prove it stayed inside: asked again, then left to the walk a component at a time.
  int fd = -1;
  for (int attempt = 0; attempt < 4; attempt++) {
    fd = static_cast<int>(syscall(SYS_openat2, base, path, &how, sizeof(how)));
    if (fd >= 0 || errno != EAGAIN) break;
  }
  if (fd < 0) {
    if (errno == ENOSYS || errno == EPERM) {
      s_sysInfoKernelResolve = false;
      return -1;
    }
    if (errno == EAGAIN) return -1;
    return errno;
  }
  // A path descriptor opens nothing (no device is opened, no pipe waited on): any kind will do.
  if (flags & O_PATH) {
    *result = fd;
    return 0;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
    close(fd);
    return EINVAL;
  }
  *result = fd;
  return 0;
}

// Opens path below root with flags (O_NOFOLLOW is added), following links only inside root.
static int SysInfo_OpenBelow(const char* root, const char* path, int flags, int* result) {
  if (s_sysInfoKernelResolve) {
    int error = SysInfo_OpenInRoot(root, path, flags, result);
    if (error >= 0) return error;
  }
  SysInfoWalk walk;
  int rootFd = open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return errno;
  walk.fds[walk.depth = 0] = rootFd;
  std::string pending = path;
  int links = 0;
  for (;;) {
    if (SysInfo_OnlySlashes(pending)) {
      // The path names a folder it has reached: the current one.
      int fd = openat(walk.top(), ".", flags | O_CLOEXEC);
      if (fd < 0) return errno;
      *result = fd;
      return 0;
    }
    std::string name = SysInfo_NextComponent(&pending);
    if (name == ".") continue;
    if (name == "..") {
      if (walk.depth > 0) close(walk.fds[walk.depth--]);
      continue;
    }
    const bool last = SysInfo_OnlySlashes(pending);
    struct stat info;
    if (fstatat(walk.top(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(info.st_mode)) {
      if (++links > SYSINFO_MAX_LINKS) return ELOOP;
      char target[PATH_MAX];
      ssize_t n = readlinkat(walk.top(), name.c_str(), target, sizeof(target));
      if (n < 0) return errno;
      if (n == 0 || static_cast<size_t>(n) >= sizeof(target)) return ENAMETOOLONG;
      if (target[0] == '/') walk.toRoot();
      pending = std::string(target, static_cast<size_t>(n)) + "/" + pending;
      if (last) pending.pop_back();  // a link to a file stays a file
      continue;
    }
    if (last && !S_ISDIR(info.st_mode)) {
      // Only plain files: a device or a pipe in a tree could block or never end.
      if (!S_ISREG(info.st_mode) && !(flags & O_PATH)) return EINVAL;
      int fd = openat(walk.top(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return errno;
      *result = fd;
      return 0;
    }
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    if (walk.depth == SYSINFO_MAX_DEPTH) return ENAMETOOLONG;
    int fd = openat(walk.top(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    walk.fds[++walk.depth] = fd;
  }
}

// Reads up to size bytes; *more tells whether the file went on past them.
static int SysInfo_ReadOpen(int fd, char* out, size_t size, size_t* length, bool* more) {
  size_t total = 0;
  while (total < size) {
    ssize_t n = read(fd, out + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  *length = total;
  if (more) {
    // Reading stopped at the end unless the buffer filled: only then can more follow.
    *more = false;
    if (total == size) {
      char extra;
      ssize_t n;
      do n = read(fd, &extra, 1);
      while (n < 0 && errno == EINTR);
      *more = n > 0;
    }
  }
  return 0;
}

int SysInfo_ReadBytes(const char* root, const char* path, void* out, size_t size, size_t* length) {
  *length = 0;
  SysInfoFd file;
  if (int error = SysInfo_OpenBelow(root, path, O_RDONLY, &file.fd)) return error;
  if (size > SYSINFO_READ_LIMIT) size = SYSINFO_READ_LIMIT;
  return SysInfo_ReadOpen(file.fd, static_cast<char*>(out), size, length, nullptr);
}

size_t SysInfo_MakeValidUtf8(const char* text, size_t length, char* out, size_t size) {
  static const char replacement[] = "\xEF\xBF\xBD";
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  size_t made = 0;
  size_t i = 0;
  while (i < length) {
    unsigned char c = in[i];
    size_t count = 0;
    uint32_t lowest = 0;
    if (c < 0x80) count = 1;
    else if (c >= 0xC2 && c <= 0xDF) count = 2, lowest = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) count = 3, lowest = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) count = 4, lowest = 0x10000;
    bool valid = count > 0 && i + count <= length;
    uint32_t code = count == 1 ? c : c & (0x7F >> count);
    for (size_t k = 1; valid && k < count; ++k) {
      if ((in[i + k] & 0xC0) != 0x80) valid = false;
      code = code << 6 | (in[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
    if (valid && count > 1 && (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
    const char* piece = valid ? text + i : replacement;
    size_t pieceLength = valid ? count : 3;
    if (made + pieceLength + 1 > size) break;
    memcpy(out + made, piece, pieceLength);
    made += pieceLength;
    i += valid ? count : 1;
  }
  if (size > 0) out[made] = 0;
  return made;
}

int SysInfo_CopyValidText(const char* text, size_t length, char* out, size_t size) {
  if (length > SYSINFO_READ_LIMIT) return EFBIG;
  char valid[SYSINFO_READ_LIMIT * 3 + 1];
  const size_t made = SysInfo_MakeValidUtf8(text, length, valid, sizeof(valid));
  if (made + 1 > size) return EFBIG;
  memcpy(out, valid, made + 1);
  return 0;
}

static bool SysInfo_IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int SysInfo_ReadText(const char* root, const char* path, char* out, size_t size) {
  if (size == 0) return EINVAL;
  out[0] = 0;
  SysInfoFd file;
  if (int error = SysInfo_OpenBelow(root, path, O_RDONLY, &file.fd)) return error;
  char raw[SYSINFO_READ_LIMIT];
  size_t length = 0;
  bool more = false;
  if (int error = SysInfo_ReadOpen(file.fd, raw, sizeof(raw), &length, &more)) return error;
  if (more) return EFBIG;
  length = strnlen(raw, length);
  size_t start = 0;
  while (start < length && SysInfo_IsSpace(raw[start])) ++start;
  while (length > start && SysInfo_IsSpace(raw[length - 1])) --length;
  char valid[SYSINFO_READ_LIMIT * 3 + 1];
  size_t made = SysInfo_MakeValidUtf8(raw + start, length - start, valid, sizeof(valid));
  if (made + 1 > size) return EFBIG;
  memcpy(out, valid, made + 1);
  return 0;
}

int SysInfo_ListFolder(const char* root, const char* path, bool (*visit)(const char* name, void* context),
                       void* context) {
  SysInfoFd dir;
  if (int error = SysInfo_OpenBelow(root, path, O_RDONLY | O_DIRECTORY, &dir.fd)) return error;
  // The kernel's records read straight into a page (a stream over the descriptor would stat it
  // again and allocate its own buffer); each record's length and name are checked to lie within
  // what was read.
  alignas(dirent64) char records[SYSINFO_READ_LIMIT];
  constexpr size_t nameAt = offsetof(dirent64, d_name);
  for (;;) {
    const ssize_t n = getdents64(dir.fd, records, sizeof(records));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    const size_t filled = static_cast<size_t>(n);
    for (size_t at = 0; at < filled;) {
      unsigned short length = 0;
      if (filled - at < nameAt) return EIO;
      memcpy(&length, records + at + offsetof(dirent64, d_reclen), sizeof(length));
      if (length <= nameAt || length > filled - at) return EIO;
      const char* name = records + at + nameAt;
      if (!memchr(name, 0, length - nameAt)) return EIO;
      at += length;
      if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
      if (!visit(name, context)) return 0;
    }
  }
}

int SysInfo_ReadLinkLeaves(const char* root, const char* folder, const std::vector<std::string>& names,
                           std::vector<std::string>* leaves) {
  leaves->assign(names.size(), std::string());
  SysInfoFd dir;
  if (int error = SysInfo_OpenBelow(root, folder, O_RDONLY | O_DIRECTORY, &dir.fd)) return error;
  for (size_t i = 0; i < names.size(); i++) {
    const std::string& name = names[i];
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
    char target[PATH_MAX];
    const ssize_t n = readlinkat(dir.fd, name.c_str(), target, sizeof(target));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(target)) continue;
    size_t end = static_cast<size_t>(n);
    while (end > 0 && target[end - 1] == '/') --end;
    size_t start = end;
    while (start > 0 && target[start - 1] != '/') --start;
    const std::string leaf(target + start, end - start);
    if (leaf != "." && leaf != "..") (*leaves)[i] = leaf;
  }
  return 0;
}

// The kernel names what a descriptor leads to: its path from the system's root, which begins with
// the tree's own root.
static int SysInfo_PathOfFd(int fd, std::string* out) {
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof(target));
  if (n < 0) return errno;
  if (static_cast<size_t>(n) >= sizeof(target)) return ENAMETOOLONG;
  out->assign(target, static_cast<size_t>(n));
  return 0;
}

int SysInfo_ResolvePath(const char* root, const char* path, std::string* out) {
  out->clear();
  SysInfoFd rootFd, file;
  if (int error = SysInfo_OpenBelow(root, ".", O_PATH | O_DIRECTORY, &rootFd.fd)) return error;
  if (int error = SysInfo_OpenBelow(root, path, O_PATH, &file.fd)) return error;
  std::string base, full;
  if (int error = SysInfo_PathOfFd(rootFd.fd, &base)) return error;
  if (int error = SysInfo_PathOfFd(file.fd, &full)) return error;
  if (base == "/") base.clear();
  // A path outside the root cannot come back from a walk that stays below it; a deleted or
  // unreachable one reads otherwise.
  if (full.compare(0, base.size(), base) || (full.size() > base.size() && full[base.size()] != '/')) return ENOENT;
  size_t start = base.size();
  while (start < full.size() && full[start] == '/') start++;
  out->assign(full, start, std::string::npos);
  return 0;
}

int SysInfo_ReadMachineId(const char* root, char* out, size_t size) {
  return SysInfo_ReadText(root, "etc/machine-id", out, size);
}

int SysInfo_HasDmi(const char* root) {
  SysInfoFd dir;
  return SysInfo_OpenBelow(root, "sys/class/dmi/id", O_RDONLY | O_DIRECTORY, &dir.fd);
}

int SysInfo_ReadDmiField(const char* root, const char* field, char* out, size_t size) {
  std::string path = std::string("sys/class/dmi/id/") + field;
  return SysInfo_ReadText(root, path.c_str(), out, size);
}

namespace {
struct SysInfoBatteryScan {
  const char* root;
  bool present;
};
}  // namespace

static bool SysInfo_VisitPowerSupply(const char* name, void* context) {
  auto* scan = static_cast<SysInfoBatteryScan*>(context);
  std::string folder = std::string("sys/class/power_supply/") + name;
  char type[64];
  if (SysInfo_ReadText(scan->root, (folder + "/type").c_str(), type, sizeof(type)) != 0) return true;
  if (strcmp(type, "Battery") != 0) return true;
  // A mouse's or a headset's battery says "Device"; the system's says "System" or nothing.
  char scope[64];
  if (SysInfo_ReadText(scan->root, (folder + "/scope").c_str(), scope, sizeof(scope)) == 0 &&
      strcmp(scope, "Device") == 0)
    return true;
  scan->present = true;
  return false;
}

int SysInfo_ReadBatteryPresent(const char* root, bool* present) {
  SysInfoBatteryScan scan{root, false};
  int error = SysInfo_ListFolder(root, "sys/class/power_supply", SysInfo_VisitPowerSupply, &scan);
  *present = scan.present;
  return error;
}

int SysInfo_ReadMemTotal(const char* root, uint64_t* bytes) {
  *bytes = 0;
  char text[SYSINFO_READ_LIMIT + 1];
  size_t length = 0;
  if (int error = SysInfo_ReadBytes(root, "proc/meminfo", text, SYSINFO_READ_LIMIT, &length)) return error;
  text[length] = 0;
  for (const char* line = text; *line;) {
    if (!strncmp(line, "MemTotal:", 9)) {
      const char* p = line + 9;
      while (*p == ' ' || *p == '\t') ++p;
      if (*p < '0' || *p > '9') return EINVAL;
      uint64_t kib = 0;
      for (; *p >= '0' && *p <= '9'; ++p) {
        if (kib > (UINT64_MAX - 9) / 10) return EOVERFLOW;
        kib = kib * 10 + static_cast<uint64_t>(*p - '0');
      }
      while (*p == ' ' || *p == '\t') ++p;
      if (strncmp(p, "kB", 2) != 0) return EINVAL;
      if (kib > UINT64_MAX / 1024) return EOVERFLOW;
      *bytes = kib * 1024;
      return 0;
    }
    const char* next = strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return ENOENT;
}

int SysInfo_ReadFile(const char* root, const char* path, std::string* out, size_t limit) {
  out->clear();
  SysInfoFd file;
  if (int error = SysInfo_OpenBelow(root, path, O_RDONLY, &file.fd)) return error;
  // Grown a page at a time: the limit is a bound, not a size to fill.
  char chunk[SYSINFO_READ_LIMIT];
  for (;;) {
    const size_t room = out->size() < limit ? limit - out->size() : 1;
    ssize_t n = read(file.fd, chunk, room < sizeof(chunk) ? room : sizeof(chunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      out->clear();
      return error;
    }
    if (n == 0) return 0;
    if (out->size() == limit) return EFBIG;  // the probe past the limit found more
    out->append(chunk, static_cast<size_t>(n));
  }
}

int SysInfo_ReadTableText(const char* root, const char* path, size_t limit, SysInfoTableText* out) {
  out->bytes.reset();
  out->length = 0;
  SysInfoFd file;
  if (int error = SysInfo_OpenBelow(root, path, O_RDONLY, &file.fd)) return error;
  // Read straight into the text; a byte of room past the limit tells a longer file.
  size_t capacity = limit < SYSINFO_TABLE_FIRST_READ ? limit + 1 : SYSINFO_TABLE_FIRST_READ;
  std::unique_ptr<char[]> bytes(new char[capacity]);
  size_t length = 0;
  for (;;) {
    if (length == capacity) {
      if (length > limit) return EFBIG;
      const size_t grown = capacity <= limit / 2 ? capacity * 2 : limit + 1;
      std::unique_ptr<char[]> larger(new char[grown]);
      memcpy(larger.get(), bytes.get(), length);
      bytes = std::move(larger);
      capacity = grown;
    }
    const ssize_t n = read(file.fd, bytes.get() + length, capacity - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  out->bytes = std::move(bytes);
  out->length = length;
  return 0;
}

int SysInfo_StatFileSystem(const char* root, const char* path, SysInfoFileSystemSpace* out) {
  SysInfoFd file;
  if (int error = SysInfo_OpenBelow(root, path, O_PATH, &file.fd)) return error;
  struct statvfs info;
  if (fstatvfs(file.fd, &info) != 0) return errno;
  out->totalBytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
  out->freeBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  out->serial = static_cast<uint64_t>(info.f_fsid);
  return 0;
}
