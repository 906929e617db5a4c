// Address texts and hexadecimal id texts from outside (console, lobby data). Host names are
// kept to the numeric path so that the fuzzer never waits on a resolver.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/net_adr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = "1" + text.substr(0, text.find('\0'));

  NetAdr a{};
  NET_StringToAdr(text.c_str(), &a);
  NetSockaddr s;
  NET_StringToSockaddr(text.c_str(), &s);

  uint64_t id = 0;
  Com_HexStringToInt64(text.c_str(), &id);
  Com_HexStringToInt64LowFirst(text.c_str());
  uint32_t words[10];
  Com_StringToHex128(text.c_str(), words);
  Com_HexStringToBlob(text.c_str(), words);
  return 0;
}
