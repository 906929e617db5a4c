// An HTTP server's answer, cut into pieces the way receives deliver it: the header scan ends
// with a result, stays inside the block buffer and gives a body start within what came.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/files/http_net_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the receive size.
  const uint32_t step = 1 + data[0] % 64;
  data++;
  size--;
  static char block[HTTP_NET_FS_BLOCK_SIZE];
  const uint32_t length = static_cast<uint32_t>(size < sizeof(block) ? size : sizeof(block));
  memcpy(block, data, length);
  HttpNetFSHeaderScan scan{};
  HttpNetFSReply reply{};
  uint32_t received = 0;
  int result = HTTP_NET_FS_SCAN_MORE;
  while (result == HTTP_NET_FS_SCAN_MORE && received < length) {
    received = received + step < length ? received + step : length;
    result = HttpNetFS_ScanHeaderLines(block, received, sizeof(block), &scan, &reply);
  }
  if (result == 0 && (reply.bodyStart > received || reply.status < 200 || reply.status > 299)) {
    abort();
  }
  if (result != 0 && result != HTTP_NET_FS_SCAN_MORE && result != 6 && result != 7) abort();
  if (scan.lineCount > HTTP_NET_FS_MAX_HEADER_LINES) abort();
  return 0;
}
