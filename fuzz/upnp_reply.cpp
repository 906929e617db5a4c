// A gateway's answers read as the UPnP client reads them: the first byte picks a search reply
// (at most one 1024-byte datagram), a device description or a SOAP answer (at most 6143 bytes
// each), the rest is the text. Whatever is taken must fit its room: a description path of
// 1-63 characters starting with "/", a control URL of 1-127, a gateway with an IPv4 address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/peer/qv_upnp.h"

namespace {

char s_text[QV_UPNP_REPLY_SIZE];

const char* Text(const uint8_t* data, size_t size, size_t room) {
  const size_t n = size < room ? size : room;
  memcpy(s_text, data, n);
  s_text[n] = 0;
  return s_text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 3;
  data++;
  size--;
  if (kind == 0) {
    qvSocketAddress gateway;
    char path[QV_UPNP_PATH_SIZE];
    if (qvUPnP::parseSearchReply(Text(data, size, QV_UPNP_DATAGRAM_SIZE), gateway, path)) {
      const size_t length = strnlen(path, sizeof(path));
      if (length == 0 || length >= sizeof(path) || path[0] != '/' || !gateway.isValid()) abort();
    }
  } else if (kind == 1) {
    qvUPnPPortMapper mapper;
    mapper.begin(qvSocketAddress("192.168.1.1:5000"), "/rootDesc.xml", nullptr, 0, qvUPnPConfig(), 3074);
    if (qvUPnP::parseDescription(Text(data, size, QV_UPNP_REPLY_SIZE - 1), mapper)) {
      const size_t length = strnlen(mapper.getControlURL(), QV_UPNP_CONTROL_URL_SIZE);
      if (length == 0 || length >= QV_UPNP_CONTROL_URL_SIZE || !mapper.getGateway().isValid()) abort();
    }
  } else {
    const char* reply = Text(data, size, QV_UPNP_REPLY_SIZE - 1);
    qvIPAddress external;
    if (qvUPnP_ReadExternalAddress(reply, external) && external.isValid() && external.getFamily() != QV_FAMILY_IPV4)
      abort();
    // The code is read from at most 4 characters.
    const int code = qvUPnP_ReadErrorCode(reply);
    if (code > 9999 || code < -999) abort();
    char value[8];
    if (qvUPnP_TagValue(reply, "<errorCode", value, sizeof(value)) >= sizeof(value)) abort();
  }
  return 0;
}
