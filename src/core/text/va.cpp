#include "core/text/va.h"

#include <cstdarg>
#include <cstdint>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"

struct VaBuffers {
  char text[VA_BUFFER_COUNT][VA_BUFFER_SIZE];
  int index;
};
static_assert(sizeof(VaBuffers) <= THREAD_VA_STORAGE_SIZE, "va buffers fit the thread's block");

// A thread whose owner put no block in its thread value uses this one. It is not stored in
// the thread value: the value may outlive the thread, this block does not.
static thread_local VaBuffers t_vaFallback;

static VaBuffers* VA_ThreadBuffers() {
  auto* buffers = reinterpret_cast<VaBuffers*>(Sys_GetThreadValue(THREAD_VALUE_VA));
  return buffers ? buffers : &t_vaFallback;
}

char* va(const char* format, ...) {
  VaBuffers* buffers = VA_ThreadBuffers();
  char* text = buffers->text[buffers->index];
  buffers->index = (buffers->index + 1) % VA_BUFFER_COUNT;

  va_list args;
  va_start(args, format);
  int len = I_vsnprintf(text, VA_BUFFER_SIZE, format, args);
  va_end(args);
  if (len < 0 || len >= VA_BUFFER_SIZE) {
    Com_Error(ERR_DROP,
              "\x1f"
              "Attempted to overrun string in call to va()");
  }
  return text;
}
