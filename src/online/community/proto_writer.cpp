#include "online/community/proto_writer.h"

#include <cstring>

#include "core/text/com_helpers.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"

const ProtoAsset* Proto_FindAsset(const char* name) {
  if (!name || !DB_XAssetExists(ASSET_TYPE_PROTO, name)) return nullptr;
  return static_cast<const ProtoAsset*>(DB_FindXAssetHeader(ASSET_TYPE_PROTO, name, 0));
}

const ProtoMessage* Proto_FindMessage(const ProtoAsset* schema, const char* messageName) {
  if (!schema || !schema->messages) return nullptr;
  const int index = DDL_FindMemberInBlock(&schema->messageIndex, Com_HashString(messageName, 0));
  return index >= 0 && index < schema->messageCount ? &schema->messages[index] : nullptr;
}

bool Proto_FindField(const ProtoMessage* message, const char* fieldName, int* index) {
  if (!message || !message->fields) return false;
  const int found = DDL_FindMemberInBlock(&message->fieldIndex, Com_HashString(fieldName, 0));
  if (found < 0 || found >= message->fieldCount) return false;
  *index = found;
  return true;
}

void ProtoWriter_Init(ProtoWriter* writer, const ProtoMessage* message, void* buffer, uint32_t capacity) {
  writer->message = message;
  // The earlier buffer goes first, so that its block is free for the new one.
  if (writer->buffer) {
    writer->encoder.attach(qvReference<qvByteBuffer>(), 0);
    writer->buffer.reset();
  }
  // The writer's two references live in its record, used by one thread at a time.
  writer->buffer = qvWrapBuffer::makeOnThisThread(buffer, capacity);
  // Without the wrap buffer the encoder would only count: no room, so every write fails.
  writer->encoder.attach(writer->buffer, writer->buffer && buffer ? capacity : 0);
}

bool ProtoWriter_WriteRaw(ProtoWriter* writer, const void* bytes, uint32_t length) {
  if (!length) return true;
  return bytes && writer->encoder.writeRaw(bytes, length) == length;
}

int32_t ProtoWriter_GetSize(const ProtoWriter* writer) { return static_cast<int32_t>(writer->encoder.getWritten()); }
