// A message schema from a zone, damaged: field and message indexes past their arrays, unsorted
// hashes, any types and field numbers; then fields of every writer written by name into a small
// buffer. No read outside the schema's arrays and no write past the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/text/com_helpers.h"
#include "online/community/proto_writer.h"
#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_memory.h"

namespace {

constexpr int kMax = 16;
const char* const kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  ProtoField fields[kMax] = {};
  DDLHashEntry fieldIndex[kMax] = {};
  const int fieldCount = data[0] % (kMax + 1);
  const int indexCount = data[1] % (kMax + 1);
  const uint32_t capacity = data[2] % 48;
  size_t at = 3;
  for (int i = 0; i < fieldCount && at + 2 <= size; i++, at += 2) {
    fields[i] = {kNames[i % 8], static_cast<uint32_t>(data[at] % 17), static_cast<uint32_t>(data[at + 1]) << (data[at] >> 5),
                 0, 0, nullptr, nullptr};
  }
  for (int i = 0; i < indexCount && at + 2 <= size; i++, at += 2) {
    // Mostly real names' hashes, so that lookups land; the index may point anywhere.
    fieldIndex[i] = {Com_HashString(kNames[data[at] % 8], 0), static_cast<int8_t>(data[at + 1])};
  }
  // The declared count may differ from the array the fields really have.
  ProtoMessage message = {"m", fields, static_cast<int32_t>(data[3] % (kMax + 1)) > fieldCount ? fieldCount : data[3] % (kMax + 1),
                          {fieldIndex, indexCount, 0}};
  DDLHashEntry messageIndex[1] = {{Com_HashString("m", 0), static_cast<int32_t>(data[3] >> 6)}};
  ProtoAsset asset = {"s", "", &message, 1, {messageIndex, 1, 0}, nullptr, 0, {}};
  const ProtoMessage* found = Proto_FindMessage(&asset, "m");

  uint8_t buffer[64];
  memset(buffer, 0xAA, sizeof(buffer));
  ProtoWriter writer = {};
  ProtoWriter_Init(&writer, found ? found : &message, buffer, capacity);
  for (const char* name : kNames) {
    ProtoWriter_WriteBool(&writer, name, true);
    ProtoWriter_WriteFloat(&writer, name, 1.5f);
    ProtoWriter_WriteInt(&writer, name, -3);
    ProtoWriter_WriteUInt64(&writer, name, ~0ull);
    ProtoWriter_WriteString(&writer, name, "text");
    ProtoWriter_WriteBytes(&writer, name, data, static_cast<uint32_t>(size < 20 ? size : 20));
    ProtoWriter_WriteMessage(&writer, name, data, static_cast<uint32_t>(size < 9 ? size : 9));
  }
  ProtoWriter_WriteRaw(&writer, data, static_cast<uint32_t>(size < 5 ? size : 5));
  if (static_cast<uint32_t>(ProtoWriter_GetSize(&writer)) > capacity) __builtin_trap();
  for (size_t i = capacity; i < sizeof(buffer); i++)
    if (buffer[i] != 0xAA) __builtin_trap();
  writer.encoder.attach(qvReference<qvByteBuffer>(), 0);
  writer.buffer.reset();
  return 0;
}
