#include "physics/kestrel/wq_hooks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char* const WQ_WARNING_TITLE = "Kestrel Warning";

// Written at start-up only; read without a lock afterwards.
static struct {
  wqAllocFunc allocate;
  wqFreeFunc release;
  wqTextHandler print;
  wqTextHandler warning;
  wqTextHandler extra;
  wqFilterCallback contactFilter;
  wqJobDispatcher* jobDispatcher;
  bool warningShown;
  bool stackOverflowPrinted;
} s_hooks;

void wqSetAllocator(wqAllocFunc allocate, wqFreeFunc release) {
  s_hooks.allocate = allocate;
  s_hooks.release = release;
}
void wqSetPrintHandler(wqTextHandler handler) { s_hooks.print = handler; }
void wqSetWarningHandler(wqTextHandler handler) { s_hooks.warning = handler; }
void wqSetExtraHandler(wqTextHandler handler) { s_hooks.extra = handler; }
void wqSetContactFilter(wqFilterCallback callback) { s_hooks.contactFilter = callback; }
void wqSetJobDispatcher(wqJobDispatcher* dispatcher) { s_hooks.jobDispatcher = dispatcher; }
wqJobDispatcher* wqGetInstalledJobDispatcher() { return s_hooks.jobDispatcher; }
wqFilterCallback wqGetContactFilter() { return s_hooks.contactFilter; }
wqTextHandler wqGetExtraHandler() { return s_hooks.extra; }

void* wqAlloc(int32_t size, int32_t alignment) {
  if (s_hooks.allocate) return s_hooks.allocate(size, alignment, "", 0, "");
  // aligned_alloc wants a size that is a multiple of the alignment.
  size_t bytes = size > 0 ? static_cast<size_t>(size) : 1;
  size_t align = alignment > 16 ? static_cast<size_t>(alignment) : 16;
  return std::aligned_alloc(align, (bytes + align - 1) / align * align);
}

void wqFree(void* pointer) {
  if (s_hooks.release) {
    s_hooks.release(pointer);
    return;
  }
  std::free(pointer);
}

// Formats into at most WQ_MESSAGE_MAX bytes; a cut never leaves half a UTF-8 sequence behind.
static void wqFormat(char (&out)[WQ_MESSAGE_MAX + 1], const char* format, va_list args) {
  char wide[WQ_MESSAGE_MAX + 2];
  int length = vsnprintf(wide, sizeof(wide), format, args);
  if (length < 0) {
    out[0] = '\0';
    return;
  }
  int cut = length > WQ_MESSAGE_MAX ? WQ_MESSAGE_MAX : length;
  if (length > WQ_MESSAGE_MAX) {
    // wide[cut] is the first byte dropped: when it continues a sequence, drop that sequence's
    // start too (at most three bytes back, so that text that is not UTF-8 still keeps its bytes).
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(wide[cut]) & 0xC0) == 0x80;
         back++) {
      cut--;
    }
    if ((static_cast<unsigned char>(wide[cut]) & 0xC0) == 0x80) cut = WQ_MESSAGE_MAX;
  }
  memcpy(out, wide, static_cast<size_t>(cut));
  out[cut] = '\0';
}

void wqPrintf(const char* format, ...) {
  char text[WQ_MESSAGE_MAX + 1];
  va_list args;
  va_start(args, format);
  wqFormat(text, format, args);
  va_end(args);
  if (s_hooks.print) {
    s_hooks.print(text);
    return;
  }
  fputs(text, stdout);
  fflush(stdout);
}

void wqWarning(const char* format, ...) {
  if (s_hooks.warningShown) return;
  char text[WQ_MESSAGE_MAX + 1];
  va_list args;
  va_start(args, format);
  wqFormat(text, format, args);
  va_end(args);
  if (s_hooks.warning) {
    s_hooks.warning(text);
  } else {
    // The library has no window system of its own: its message box is a titled line on
    // standard error, the form the engine's own boxes take without a display.
    fprintf(stderr, "%s: %s\n", WQ_WARNING_TITLE, text);
    fflush(stderr);
  }
  s_hooks.warningShown = true;
}

bool wqHooks_TakeStackOverflowPrint() {
  if (s_hooks.stackOverflowPrinted) return false;
  s_hooks.stackOverflowPrinted = true;
  return true;
}

void wqHooks_Reset() { s_hooks = {}; }
