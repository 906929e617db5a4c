#include "online/community/proto_writer.h"

#include <cstring>

#include "core/text/com_helpers.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"

namespace {

// Field numbers above this do not fit a key's 32 bits.
constexpr uint32_t kFieldNumberMax = (1u << 29) - 1;

// The field of that name when it has the writer's type; the index and the number come from
// a loaded asset, so both are checked.
const ProtoField* FieldFor(const ProtoWriter* writer, uint32_t hash, uint32_t type) {
  if (!writer || !writer->message || !writer->message->fields) return nullptr;
  const int index = DDL_FindMemberInBlock(&writer->message->fieldIndex, hash);
  if (index < 0 || index >= writer->message->fieldCount) return nullptr;
  const ProtoField* field = &writer->message->fields[index];
  return field->type == type && field->number != 0 && field->number <= kFieldNumberMax ? field : nullptr;
}

}  // namespace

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
  writer->encoder.attach(qvReference<qvByteBuffer>(), 0);
  writer->buffer.reset();
  writer->buffer = new qvWrapBuffer(buffer, capacity);
  // Without the wrap buffer the encoder would only count: no room, so every write fails.
  writer->encoder.attach(writer->buffer, writer->buffer && buffer ? capacity : 0);
}

bool ProtoWriter_WriteBoolByHash(ProtoWriter* writer, uint32_t field, bool value) {
  const ProtoField* f = FieldFor(writer, field, PROTO_TYPE_BOOL);
  return f && writer->encoder.writeBoolField(f->number, value);
}

bool ProtoWriter_WriteFloatByHash(ProtoWriter* writer, uint32_t field, float value) {
  const ProtoField* f = FieldFor(writer, field, PROTO_TYPE_FLOAT);
  return f && writer->encoder.writeFloatField(f->number, value);
}

bool ProtoWriter_WriteIntByHash(ProtoWriter* writer, uint32_t field, int64_t value) {
  const ProtoField* f = FieldFor(writer, field, PROTO_TYPE_SINT64);
  return f && writer->encoder.writeSInt64Field(f->number, value);
}

bool ProtoWriter_WriteUInt64ByHash(ProtoWriter* writer, uint32_t field, uint64_t value) {
  const ProtoField* f = FieldFor(writer, field, PROTO_TYPE_UINT64);
  return f && writer->encoder.writeUInt64Field(f->number, value);
}

bool ProtoWriter_WriteStringByHash(ProtoWriter* writer, uint32_t field, const char* value) {
  const ProtoField* f = FieldFor(writer, field, PROTO_TYPE_STRING);
  const uint32_t length = value ? static_cast<uint32_t>(strlen(value)) : 0;
  return f && writer->encoder.writeBytesField(f->number, value, length);
}

bool ProtoWriter_WriteBytesByHash(ProtoWriter* writer, uint32_t field, const void* bytes, uint32_t length) {
  const ProtoField* f = FieldFor(writer, field, PROTO_TYPE_BYTES);
  return f && (bytes || !length) && writer->encoder.writeBytesField(f->number, bytes, length);
}

bool ProtoWriter_WriteMessageByHash(ProtoWriter* writer, uint32_t field, const void* bytes, uint32_t length) {
  const ProtoField* f = FieldFor(writer, field, PROTO_TYPE_MESSAGE);
  return f && (bytes || !length) && writer->encoder.writeBytesField(f->number, bytes, length);
}

bool ProtoWriter_WriteRaw(ProtoWriter* writer, const void* bytes, uint32_t length) {
  if (!length) return true;
  return bytes && writer->encoder.writeRaw(bytes, length) == length;
}

int32_t ProtoWriter_GetSize(const ProtoWriter* writer) { return static_cast<int32_t>(writer->encoder.getWritten()); }
