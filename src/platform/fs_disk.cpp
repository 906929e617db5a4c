/*
 * Maps names without regard to case onto a case-sensitive disk, and runs reads in the background.
 * Most calls that take a path go through Plat_ResolvePathNoCase, which rewrites the path part by
 * part to the names on disk, before they open, stat or remove. Background reads are caller-owned
 * records linked into one queue, s_io, that a single detached thread empties in order.
 * Plat_AsyncReadBegin queues a record, and Plat_AsyncReadWait must follow before the record is
 * used again or freed. The waiter either sleeps until the thread is done or takes a queued read
 * back and does it itself.
 */
#include "platform/fs_disk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

// ---- names without case ----

static bool Plat_Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

static bool Plat_Append(char* out, int size, int* length, const char* text, size_t textLength) {
  // Equality fails too, which keeps a byte for the terminator: with size 8 and length 5, two more
  // characters fit and three do not. On failure out and length stay as they were.
  if (*length + static_cast<int>(textLength) >= size) return false;
  memcpy(out + *length, text, textLength);
  *length += static_cast<int>(textLength);
  out[*length] = 0;
  return true;
}

// Finds the entry of the folder that equals the part ignoring ASCII case.
static bool Plat_FindNoCase(const char* folder, const char* part, size_t partLength, char* found,
                            size_t foundSize) {
  DIR* dir = opendir(folder[0] ? folder : ".");
  if (!dir) return false;
  bool hit = false;
  while (dirent* entry = readdir(dir)) {
    // When several entries differ just in case, the first that readdir returns wins, and that
    // order is up to the file system. The size test leaves room for the terminator copied with the
    // name.
    if (strlen(entry->d_name) == partLength && strncasecmp(entry->d_name, part, partLength) == 0 &&
        partLength < foundSize) {
      memcpy(found, entry->d_name, partLength + 1);
      hit = true;
      break;
    }
  }
  closedir(dir);
  return hit;
}

bool Plat_ResolvePathNoCase(const char* path, char* out, int size) {
  if (size <= 0) return false;
  out[0] = 0;
  // A matched name is as long as the part it replaces and repeated slashes collapse, so the result
  // cannot outgrow the path, and this one test settles whether it fits.
  if (static_cast<int>(strlen(path)) >= size) return false;
  if (Plat_Exists(path)) {
    strcpy(out, path);
    return true;
  }
  int length = 0;
  const char* p = path;
  if (*p == '/') {
    Plat_Append(out, size, &length, "/", 1);
    while (*p == '/') p++;
  }
  bool matched = true;
  // With /data/Maps on disk, "/Data//maps/x.txt" grows as "/data", "/data/Maps",
  // "/data/Maps/x.txt". If no entry matches x.txt, the result is false but out still holds that
  // path, which Plat_StdOpen uses to create files.
  while (*p) {
    const char* end = strchr(p, '/');
    const size_t partLength = end ? static_cast<size_t>(end - p) : strlen(p);
    const bool dots = (partLength == 1 && p[0] == '.') || (partLength == 2 && !strncmp(p, "..", 2));
    const int before = length;
    if (!Plat_Append(out, size, &length, p, partLength)) {
      out[0] = 0;
      return false;
    }
    if (matched && !dots && !Plat_Exists(out)) {
      char found[NAME_MAX + 1];
      const char saved = out[before];
      // Cutting out at the start of this part leaves just its folder for the search, empty for the
      // first part of a relative path. The saved character must go back, since an unmatched part
      // is kept as given.
      out[before] = 0;
      const bool hit = Plat_FindNoCase(out, p, partLength, found, sizeof(found));
      out[before] = saved;
      if (hit) {
        memcpy(out + before, found, partLength);
      } else {
        matched = false;
      }
    }
    if (!end) break;
    p = end;
    while (*p == '/') p++;
    if (*p && !Plat_Append(out, size, &length, "/", 1)) {
      out[0] = 0;
      return false;
    }
  }
  return matched && Plat_Exists(out);
}

bool Plat_PathExistsNoCase(const char* path) {
  char resolved[4096];
  return Plat_ResolvePathNoCase(path, resolved, sizeof(resolved));
}

uint64_t Plat_GetFileWriteTime(const char* path) {
  char resolved[4096];
  struct stat st;
  if (!Plat_ResolvePathNoCase(path, resolved, sizeof(resolved)) || stat(resolved, &st) != 0) {
    return 0;
  }
  constexpr uint64_t SECONDS_1601_TO_1970 = 11644473600ull;
  const uint64_t seconds = static_cast<uint64_t>(st.st_mtim.tv_sec) + SECONDS_1601_TO_1970;
  // One second and 500 ns after the start of 1970 gives (1 + 11644473600) * 10000000 + 5 =
  // 116444736010000005.
  return seconds * 10000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

// ---- C-runtime files ----

struct PlatStdFile {
  FILE* fp;
};

PlatStdFile* Plat_StdOpen(const char* path, const char* mode) {
  char resolved[4096];
  // A missing file still gets its existing folders' real names, which a create needs.
  if (!Plat_ResolvePathNoCase(path, resolved, sizeof(resolved)) && !resolved[0]) return nullptr;
  FILE* fp = fopen(resolved, mode);
  if (!fp) return nullptr;
  // A folder opens for reading on Linux; the file system only ever means files.
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode)) {
    fclose(fp);
    return nullptr;
  }
  return new PlatStdFile{fp};
}

size_t Plat_StdRead(PlatStdFile* file, void* buffer, size_t size) {
  return fread(buffer, 1, size, file->fp);
}

size_t Plat_StdWrite(PlatStdFile* file, const void* buffer, size_t size) {
  return fwrite(buffer, 1, size, file->fp);
}

int Plat_StdSeek(PlatStdFile* file, int64_t offset, int origin) {
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return 0;
  return fseeko(file->fp, static_cast<off_t>(offset), whence[origin]);
}

int64_t Plat_StdLength(PlatStdFile* file) {
  const off_t pos = ftello(file->fp);
  if (pos < 0 || fseeko(file->fp, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(file->fp);
  fseeko(file->fp, pos, SEEK_SET);
  return end;
}

bool Plat_StdFlush(PlatStdFile* file) { return fflush(file->fp) == 0; }

bool Plat_StdClose(PlatStdFile* file, bool sync) {
  // ferror also catches a write that failed earlier, which a clean flush now would not show.
  bool ok = fflush(file->fp) == 0 && !ferror(file->fp);
  if (sync && ok) ok = fsync(fileno(file->fp)) == 0;
  ok = fclose(file->fp) == 0 && ok;
  delete file;
  return ok;
}

bool Plat_StdRemove(const char* path) {
  char resolved[4096];
  if (!Plat_ResolvePathNoCase(path, resolved, sizeof(resolved))) return false;
  // unlink refuses folders, where remove would delete an empty one.
  return unlink(resolved) == 0;
}

// ---- descriptors and the io thread ----

int64_t Plat_OpenReadNoCase(const char* path) {
  // The name as given is tried first, which spares the folder searches when its case is already
  // right.
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return fd;
  char resolved[4096];
  if (!Plat_ResolvePathNoCase(path, resolved, sizeof(resolved))) return -1;
  return open(resolved, O_RDONLY | O_CLOEXEC);
}

int64_t Plat_DescriptorSize(int64_t fd) {
  struct stat st;
  if (fd < 0 || fstat(static_cast<int>(fd), &st) != 0) return -1;
  return st.st_size;
}

// One io thread does every read in the order begun, as the disk would.
struct PlatIoQueue {
  // lock guards head, tail and the next links. An empty queue has both head and tail null.
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable done;
  PlatAsyncRead* head;
  PlatAsyncRead* tail;
  std::once_flag started;
};

// Never destroyed: the io thread waits on it until the process ends.
static PlatIoQueue& s_io = *new PlatIoQueue{};

int64_t Plat_ReadAt(int64_t fd, uint64_t offset, uint64_t size, void* buffer) {
  uint64_t total = 0;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  // pread may deliver less than asked or be interrupted by a signal, so it repeats until the size
  // is reached or 0 marks the end of the file. It leaves the descriptor's own position alone, so
  // reads on one descriptor do not disturb each other.
  while (total < size) {
    const ssize_t n =
        pread(static_cast<int>(fd), bytes + total, size - total, static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(total);
}

static void Plat_DoRead(PlatAsyncRead* read) {
  const int64_t total = Plat_ReadAt(read->fd, read->offset, read->size, read->buffer);
  if (total < 0) {
    read->transferred = 0;
    read->result = PLAT_READ_ERROR;
    return;
  }
  read->transferred = static_cast<uint64_t>(total);
  // A short read still counts as done: 4096 bytes asked at offset 1000 of a 1500-byte file
  // transfer 500. At offset 1500 nothing comes and the result is PLAT_READ_EOF, while a read of
  // size 0 is done.
  read->result = total == 0 && read->size > 0 ? PLAT_READ_EOF : PLAT_READ_DONE;
}

// A record goes from idle to queued to running and back to idle, or from queued straight to idle
// when its waiter does the read.
constexpr int PLAT_READ_IDLE = 0;
constexpr int PLAT_READ_QUEUED = 1;
constexpr int PLAT_READ_RUNNING = 2;

static void Plat_IoThread() {
  std::unique_lock<std::mutex> hold(s_io.lock);
  for (;;) {
    s_io.work.wait(hold, [] { return s_io.head != nullptr; });
    PlatAsyncRead* read = s_io.head;
    s_io.head = read->next;
    if (!s_io.head) s_io.tail = nullptr;
    // Marked under the lock together with the unlinking, so a waiter cannot take back a read that
    // has begun. The lock is then dropped so that others can queue during the disk access.
    read->pending.store(PLAT_READ_RUNNING, std::memory_order_relaxed);
    hold.unlock();
    Plat_DoRead(read);
    hold.lock();
    // Stored under the lock, so a waiter cannot miss the wake-up between its test and its sleep.
    // The release makes result and transferred visible to whoever sees idle. From here the caller
    // may reuse the record, so the thread must not touch it again.
    read->pending.store(PLAT_READ_IDLE, std::memory_order_release);
    s_io.done.notify_all();
  }
}

void Plat_AsyncReadBegin(PlatAsyncRead* read, int64_t fd, uint64_t offset, uint64_t size,
                         void* buffer) {
  std::call_once(s_io.started, [] { std::thread(Plat_IoThread).detach(); });
  // The fields are filled before the record is linked; taking the lock afterwards hands them to
  // the io thread. A record still queued or running must not come here, as this would break its
  // link.
  read->fd = fd;
  read->offset = offset;
  read->size = size;
  read->buffer = buffer;
  read->transferred = 0;
  read->result = PLAT_READ_DONE;
  read->next = nullptr;
  std::lock_guard<std::mutex> hold(s_io.lock);
  read->pending.store(PLAT_READ_QUEUED, std::memory_order_relaxed);
  if (s_io.tail) {
    s_io.tail->next = read;
  } else {
    s_io.head = read;
  }
  s_io.tail = read;
  s_io.work.notify_one();
}

// Takes a read the io thread has not started back out of the queue.
static bool Plat_TakeBackQueued(PlatAsyncRead* read) {
  // The caller must hold s_io.lock.
  if (read->pending.load(std::memory_order_relaxed) != PLAT_READ_QUEUED) return false;
  PlatAsyncRead* previous = nullptr;
  for (PlatAsyncRead* r = s_io.head; r; previous = r, r = r->next) {
    if (r != read) continue;
    (previous ? previous->next : s_io.head) = r->next;
    // Taking C out of A, B, C makes B the tail; taking out a lone record leaves head and tail both
    // null.
    if (s_io.tail == r) s_io.tail = previous;
    return true;
  }
  return false;
}

int Plat_AsyncReadWait(PlatAsyncRead* read, uint64_t* transferred) {
  // A finished read is answered without the lock; the acquire pairs with the release store, so the
  // results read below are complete.
  if (read->pending.load(std::memory_order_acquire) != PLAT_READ_IDLE) {
    std::unique_lock<std::mutex> hold(s_io.lock);
    if (Plat_TakeBackQueued(read)) {
      // Waiting for a read nobody has started: doing it here saves the hand-over.
      hold.unlock();
      Plat_DoRead(read);
      read->pending.store(PLAT_READ_IDLE, std::memory_order_release);
    } else {
      // All waiters share one condition, so each wakes for any finished read and tests its own
      // record.
      s_io.done.wait(hold, [read] {
        return read->pending.load(std::memory_order_acquire) == PLAT_READ_IDLE;
      });
    }
  }
  if (transferred) *transferred = read->transferred;
  return read->result;
}
