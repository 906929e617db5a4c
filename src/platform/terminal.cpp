#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// A descriptor someone made non-blocking is waited on in steps, so that a stop is seen.
constexpr int PLAT_TERMINAL_POLL_MS = 100;

// The ring and its counters belong to the lock; the writer takes a chunk out under it and
// writes it without it (producers only fill the free part, which never holds that chunk).
struct TerminalGlobals {
  std::mutex lock;
  std::condition_variable wake;     // lines arrived, or stop
  std::condition_variable drained;  // the ring emptied, or the writer ended
  std::atomic<bool> stopping{false};
  int fd = -1;
  bool running = false;
  bool writerDone = true;
  bool broken = false;
  int head = 0;
  int used = 0;
  int lost = 0;
  int unreported = 0;
  char ring[PLAT_TERMINAL_RING_SIZE];
};

// Never destroyed: a detached writer may still run while the process exits.
TerminalGlobals& Terminal() {
  static TerminalGlobals* s_terminal = new TerminalGlobals;
  return *s_terminal;
}

bool Plat_TerminalWriteAll(int fd, const char* data, int length) {
  TerminalGlobals& t = Terminal();
  while (length > 0) {
    const ssize_t n = write(fd, data, static_cast<size_t>(length));
    if (n > 0) {
      data += n;
      length -= static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (t.stopping) return false;
      pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, PLAT_TERMINAL_POLL_MS);
      continue;
    }
    return false;
  }
  return true;
}

int Plat_TerminalCountLines(const TerminalGlobals& t) {
  int lines = 0;
  for (int i = 0; i < t.used; i++) lines += t.ring[(t.head + i) % PLAT_TERMINAL_RING_SIZE] == '\n';
  return lines;
}

void Plat_TerminalWriterMain() {
  pthread_setname_np(pthread_self(), "Terminal");
  TerminalGlobals& t = Terminal();
  std::unique_lock<std::mutex> hold(t.lock);
  for (;;) {
    t.wake.wait(hold, [&] { return t.stopping || t.used > 0; });
    if (t.stopping) break;
    const int chunk = std::min(t.used, PLAT_TERMINAL_RING_SIZE - t.head);
    const char* from = t.ring + t.head;
    const int fd = t.fd;
    hold.unlock();
    const bool written = Plat_TerminalWriteAll(fd, from, chunk);
    hold.lock();
    if (!written) {
      t.broken = true;
      t.lost += Plat_TerminalCountLines(t);
      t.used = 0;
      break;
    }
    t.head = (t.head + chunk) % PLAT_TERMINAL_RING_SIZE;
    t.used -= chunk;
    if (t.used == 0) t.drained.notify_all();
  }
  t.writerDone = true;
  t.drained.notify_all();
}

void Plat_TerminalPut(TerminalGlobals& t, const char* data, int length) {
  const int tail = (t.head + t.used) % PLAT_TERMINAL_RING_SIZE;
  const int first = std::min(length, PLAT_TERMINAL_RING_SIZE - tail);
  memcpy(t.ring + tail, data, static_cast<size_t>(first));
  memcpy(t.ring, data + first, static_cast<size_t>(length - first));
  t.used += length;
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
  Plat_TerminalStartOnFd(1);
}

void Plat_TerminalStartOnFd(int fd) {
  Plat_TerminalStop();
  TerminalGlobals& t = Terminal();
  std::lock_guard<std::mutex> hold(t.lock);
  t.fd = fd;
  t.stopping = false;
  t.broken = false;
  t.head = 0;
  t.used = 0;
  t.lost = 0;
  t.unreported = 0;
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
  t.used = 0;
}

bool Plat_TerminalWriteLine(const char* text, int length) {
  TerminalGlobals& t = Terminal();
  std::lock_guard<std::mutex> hold(t.lock);
  if (!t.running) return false;
  if (t.broken || t.writerDone) {
    t.lost++;
    return false;
  }
  char note[64];
  const int noteLength = t.unreported ? snprintf(note, sizeof(note), PLAT_TERMINAL_LOST_FORMAT, t.unreported) : 0;
  if (length < 0 || noteLength + length + 1 > PLAT_TERMINAL_RING_SIZE - t.used) {
    t.lost++;
    t.unreported++;
    return false;
  }
  Plat_TerminalPut(t, note, noteLength);
  Plat_TerminalPut(t, text, length);
  Plat_TerminalPut(t, "\n", 1);
  t.unreported = 0;
  t.wake.notify_one();
  return true;
}

bool Plat_TerminalDrain(int patienceMs) {
  TerminalGlobals& t = Terminal();
  std::unique_lock<std::mutex> hold(t.lock);
  if (!t.running) return true;
  t.drained.wait_for(hold, std::chrono::milliseconds(patienceMs), [&] { return t.used == 0 || t.writerDone; });
  return t.used == 0 && !t.broken;
}

int Plat_TerminalLostCount() {
  TerminalGlobals& t = Terminal();
  std::lock_guard<std::mutex> hold(t.lock);
  return t.lost;
}
