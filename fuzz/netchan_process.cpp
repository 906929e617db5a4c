// Feeds a run of packets, each cut from the input by a one-byte length, to one channel's
// Netchan_Process: a client's or the server's side, with the reassembly buffer and message
// size the first byte chooses. Each packet is copied to an exact-size buffer so that the
// sanitizer sees any read past it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"

namespace {

uint8_t g_fragments[NETCHAN_MAX_MESSAGE];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t mode = data[0];
  int source = (mode & 1) ? NETSRC_SERVER : NETSRC_CLIENT;
  int fragmentBufferSize = (mode & 2) ? NETCHAN_MAX_MESSAGE : 2048;
  int messageSize = (mode & 4) ? 4096 : 1400;
  NetAdr address{};
  NET_SetAddressType(&address, (mode & 8) ? NA_LOOPBACK : NA_IP);

  NetChan chan;
  Netchan_Setup(source, &chan, address, 0, nullptr, 0, g_fragments, fragmentBufferSize);
  size_t at = 1;
  for (int packet = 0; packet < 64 && at < size; packet++) {
    // Lengths count in units of 8 so that fragments of full size can be built.
    size_t length = static_cast<size_t>(data[at++]) * 8;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> buffer(static_cast<size_t>(messageSize));
    size_t copied = length < buffer.size() ? length : buffer.size();
    std::memcpy(buffer.data(), data + at, copied);
    at += length;
    NetMsg msg;
    MSG_Init(&msg, buffer.data(), messageSize);
    msg.cursize = static_cast<int>(copied);
    if (Netchan_Process(&chan, &msg)) {
      // The caller reads the message from after its header.
      while (msg.readcount < msg.cursize && !msg.overflowed) MSG_ReadByte(&msg);
    }
  }
  return 0;
}
