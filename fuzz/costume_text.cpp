// Costume ids from texts and from message bit streams, formatted back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/msg.h"
#include "playerdata/customization.h"

// The same bytes are used twice: the text parse ends at the first zero byte, while the message
// gets them all. The second format shows ids as the message read left them over the parsed ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t ids[COSTUME_CATEGORY_COUNT];
  Customization_ParseCostume(ids, text.c_str());
  char formatted[64];
  Customization_FormatCostume(ids, formatted, sizeof(formatted));
  NetMsg msg;
  MSG_InitReadOnly(&msg, data, static_cast<int>(size));
  Customization_ReadCostume(&msg, ids);
  Customization_FormatCostume(ids, formatted, sizeof(formatted));
  return 0;
}
