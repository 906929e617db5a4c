/*
 * Repeats getrandom until the whole buffer is filled.
 */
#include "platform/random.h"

#include <errno.h>
#include <sys/random.h>

#include <cstdint>

bool Plat_FillRandom(void* destination, size_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  while (count > 0) {
    const ssize_t got = getrandom(out, count, 0);
    if (got < 0) {
      // A signal came before any byte was copied: ask again, nothing is lost.
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}
