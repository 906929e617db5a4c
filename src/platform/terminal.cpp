#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// A descriptor that takes nothing is asked again in steps, so that a stop is seen.
constexpr int PLAT_TERMINAL_POLL_MS = 100;
// One write after the descriptor was found ready: a pipe with room for a page takes it whole
// without waiting, so that one stalled stream does not hold the other.
constexpr int PLAT_TERMINAL_WRITE_CHUNK = PIPE_BUF;

enum TerminalStreamIndex { TERMINAL_OUT, TERMINAL_ERR, TERMINAL_STREAM_COUNT };

struct TerminalStream {
  int fd = -1;
  bool broken = false;
  int head = 0;
  int used = 0;
  int lost = 0;
  int unreported = 0;
  char ring[PLAT_TERMINAL_RING_SIZE];
};

// The rings and their counters belong to the lock; the writer takes a chunk out under it and
// writes it without it (producers only fill the free part, which never holds that chunk).
struct TerminalGlobals {
  std::mutex lock;
  std::condition_variable wake;     // texts arrived, or stop
  std::condition_variable drained;  // the rings emptied, or the writer ended
  std::atomic<bool> stopping{false};
  bool running = false;
  bool writerDone = true;
  TerminalStream streams[TERMINAL_STREAM_COUNT];
};

// Never destroyed: a detached writer may still run while the process exits.
TerminalGlobals& Terminal() {
  static TerminalGlobals* s_terminal = new TerminalGlobals;
  return *s_terminal;
}

bool Plat_TerminalPending(const TerminalStream& s) { return s.fd >= 0 && !s.broken && s.used > 0; }

bool Plat_TerminalAnyPending(const TerminalGlobals& t) {
  for (const TerminalStream& s : t.streams) {
    if (Plat_TerminalPending(s)) return true;
  }
  return false;
}

int Plat_TerminalCountLines(const TerminalStream& s) {
  int lines = 0;
  for (int i = 0; i < s.used; i++) lines += s.ring[(s.head + i) % PLAT_TERMINAL_RING_SIZE] == '\n';
  return lines;
}

// One write of the stream's oldest bytes; false when the descriptor failed for good.
bool Plat_TerminalWriteChunk(std::unique_lock<std::mutex>& hold, TerminalStream& s) {
  const int chunk = std::min({s.used, PLAT_TERMINAL_RING_SIZE - s.head, PLAT_TERMINAL_WRITE_CHUNK});
  const char* from = s.ring + s.head;
  const int fd = s.fd;
  hold.unlock();
  const ssize_t n = write(fd, from, static_cast<size_t>(chunk));
  const int error = errno;
  hold.lock();
  if (n > 0) {
    s.head = (s.head + static_cast<int>(n)) % PLAT_TERMINAL_RING_SIZE;
    s.used -= static_cast<int>(n);
    return true;
  }
  return n == 0 || error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

void Plat_TerminalWriterMain() {
  pthread_setname_np(pthread_self(), "Terminal");
  TerminalGlobals& t = Terminal();
  std::unique_lock<std::mutex> hold(t.lock);
  for (;;) {
    t.wake.wait(hold, [&] { return t.stopping || Plat_TerminalAnyPending(t); });
    if (t.stopping) break;
    pollfd ready[TERMINAL_STREAM_COUNT];
    int which[TERMINAL_STREAM_COUNT];
    int count = 0;
    for (int i = 0; i < TERMINAL_STREAM_COUNT; i++) {
      if (!Plat_TerminalPending(t.streams[i])) continue;
      ready[count] = {t.streams[i].fd, POLLOUT, 0};
      which[count++] = i;
    }
    hold.unlock();
    const int found = poll(ready, static_cast<nfds_t>(count), PLAT_TERMINAL_POLL_MS);
    hold.lock();
    if (found <= 0) continue;
    for (int k = 0; k < count; k++) {
      if (!ready[k].revents) continue;
      TerminalStream& s = t.streams[which[k]];
      if (Plat_TerminalWriteChunk(hold, s)) continue;
      s.broken = true;
      s.lost += Plat_TerminalCountLines(s);
      s.used = 0;
    }
    if (!Plat_TerminalAnyPending(t)) t.drained.notify_all();
  }
  t.writerDone = true;
  t.drained.notify_all();
}

void Plat_TerminalPut(TerminalStream& s, const char* data, int length) {
  const int tail = (s.head + s.used) % PLAT_TERMINAL_RING_SIZE;
  const int first = std::min(length, PLAT_TERMINAL_RING_SIZE - tail);
  memcpy(s.ring + tail, data, static_cast<size_t>(first));
  memcpy(s.ring, data + first, static_cast<size_t>(length - first));
  s.used += length;
}

// Under the lock, with the writer running on the stream.
bool Plat_TerminalQueue(TerminalGlobals& t, TerminalStream& s, const char* text, int length, bool lineEnd) {
  if (s.broken || t.writerDone) {
    s.lost++;
    return false;
  }
  char note[64];
  const int noteLength = s.unreported ? snprintf(note, sizeof(note), PLAT_TERMINAL_LOST_FORMAT, s.unreported) : 0;
  const int end = lineEnd ? 1 : 0;
  if (length < 0 || noteLength + length + end > PLAT_TERMINAL_RING_SIZE - s.used) {
    s.lost++;
    s.unreported++;
    return false;
  }
  Plat_TerminalPut(s, note, noteLength);
  Plat_TerminalPut(s, text, length);
  if (lineEnd) Plat_TerminalPut(s, "\n", 1);
  s.unreported = 0;
  t.wake.notify_one();
  return true;
}

// Standard error before any writer runs on it (start-up, tools, tests): written at once.
bool Plat_WriteErrorNow(const char* text, int length) {
  while (length > 0) {
    const ssize_t n = write(STDERR_FILENO, text, static_cast<size_t>(length));
    if (n > 0) {
      text += n;
      length -= static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
  return true;
}

}  // namespace

void Plat_TerminalStart() {
  signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, since those below are open by now.
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  Plat_TerminalStartOnFd(STDOUT_FILENO, STDERR_FILENO);
}

void Plat_TerminalStartOnFd(int fd, int errorFd) {
  Plat_TerminalStop();
  TerminalGlobals& t = Terminal();
  std::lock_guard<std::mutex> hold(t.lock);
  const int fds[TERMINAL_STREAM_COUNT] = {fd, errorFd};
  for (int i = 0; i < TERMINAL_STREAM_COUNT; i++) {
    TerminalStream& s = t.streams[i];
    s.fd = fds[i];
    s.broken = false;
    s.head = 0;
    s.used = 0;
    s.lost = 0;
    s.unreported = 0;
  }
  t.stopping = false;
  t.running = true;
  t.writerDone = false;
  std::thread(Plat_TerminalWriterMain).detach();
}

void Plat_TerminalStop() {
  TerminalGlobals& t = Terminal();
  std::unique_lock<std::mutex> hold(t.lock);
  if (!t.running) return;
  t.stopping = true;
  t.wake.notify_all();
  t.drained.wait(hold, [&] { return t.writerDone; });
  t.running = false;
  for (TerminalStream& s : t.streams) s.used = 0;
}

bool Plat_TerminalWriteLine(const char* text, int length) {
  TerminalGlobals& t = Terminal();
  std::lock_guard<std::mutex> hold(t.lock);
  if (!t.running) return false;
  return Plat_TerminalQueue(t, t.streams[TERMINAL_OUT], text, length, true);
}

bool Plat_TerminalWriteError(const char* text, int length) {
  if (length < 0) return false;
  TerminalGlobals& t = Terminal();
  {
    std::lock_guard<std::mutex> hold(t.lock);
    TerminalStream& s = t.streams[TERMINAL_ERR];
    if (t.running && s.fd >= 0) return Plat_TerminalQueue(t, s, text, length, false);
  }
  return Plat_WriteErrorNow(text, length);
}

void Plat_ErrorPrintf(const char* fmt, ...) {
  char text[PLAT_ERROR_TEXT_SIZE];
  va_list ap;
  va_start(ap, fmt);
  const int n = vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  if (n < 0) return;
  Plat_TerminalWriteError(text, std::min(n, PLAT_ERROR_TEXT_SIZE - 1));
}

bool Plat_TerminalDrain(int patienceMs) {
  TerminalGlobals& t = Terminal();
  std::unique_lock<std::mutex> hold(t.lock);
  if (!t.running) return true;
  t.drained.wait_for(hold, std::chrono::milliseconds(patienceMs),
                     [&] { return !Plat_TerminalAnyPending(t) || t.writerDone; });
  for (const TerminalStream& s : t.streams) {
    if (s.fd >= 0 && (s.used > 0 || s.broken)) return false;
  }
  return true;
}

int Plat_TerminalLostCount() {
  TerminalGlobals& t = Terminal();
  std::lock_guard<std::mutex> hold(t.lock);
  return t.streams[TERMINAL_OUT].lost;
}

int Plat_TerminalErrorLostCount() {
  TerminalGlobals& t = Terminal();
  std::lock_guard<std::mutex> hold(t.lock);
  return t.streams[TERMINAL_ERR].lost;
}
