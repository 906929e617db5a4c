#pragma once
// Schema-driven protocol-buffers messages: a "proto" asset names each message's fields with
// their numbers and types; the writer takes fields by name and encodes them into caller memory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/text/ddl_def.h"
#include "online/services/foundation/qv_protobuf_writer.h"

// Schema field types the writer encodes.
enum ProtoFieldType : uint32_t {
  PROTO_TYPE_FLOAT = 1,
  PROTO_TYPE_UINT64 = 5,
  PROTO_TYPE_SINT64 = 7,
  PROTO_TYPE_BOOL = 12,
  PROTO_TYPE_STRING = 13,
  PROTO_TYPE_BYTES = 14,
  PROTO_TYPE_MESSAGE = 15,
};

struct ProtoMessage;
struct ProtoEnum;

struct ProtoField {
  const char* name;
  uint32_t type;    // ProtoFieldType
  uint32_t number;  // the field number on the wire
  uint32_t label, reserved;
  const ProtoMessage* message;  // a message field's type
  const ProtoEnum* enumDef;
};
static_assert(sizeof(ProtoField) == 40 && offsetof(ProtoField, message) == 24 && offsetof(ProtoField, enumDef) == 32);

struct ProtoMessage {
  const char* name;
  const ProtoField* fields;
  int32_t fieldCount;
  HashIndexBlock fieldIndex;  // name hash -> index into fields, sorted by hash
};
static_assert(sizeof(ProtoMessage) == 40 && offsetof(ProtoMessage, fieldIndex) == 24);

struct ProtoAsset {
  const char* name;
  const char* checksum;  // sent with every record written by this schema
  const ProtoMessage* messages;
  int32_t messageCount;
  HashIndexBlock messageIndex;  // name hash -> index into messages, sorted by hash
  const ProtoEnum* enums;
  int32_t enumCount;
  HashIndexBlock enumIndex;
};
static_assert(sizeof(ProtoAsset) == 80 && offsetof(ProtoAsset, messageIndex) == 32 && offsetof(ProtoAsset, enums) == 48 &&
              offsetof(ProtoAsset, enumIndex) == 64);

struct ProtoWriter {
  const ProtoMessage* message;
  qvReference<qvByteBuffer> buffer;  // a qvWrapBuffer over the caller's memory
  qvProtobufWriter encoder;
};

const ProtoAsset* Proto_FindAsset(const char* name);
const ProtoMessage* Proto_FindMessage(const ProtoAsset* schema, const char* messageName);
bool Proto_FindField(const ProtoMessage* message, const char* fieldName, int* index);

// A new message of that definition in capacity bytes of buffer (an earlier buffer is let go).
void ProtoWriter_Init(ProtoWriter* writer, const ProtoMessage* message, void* buffer, uint32_t capacity);
// The index's name hash: h = 31·h + c over the signed bytes.
constexpr uint32_t Proto_HashName(const char* name) {
  uint32_t hash = 0;
  for (int i = 0; name && name[i]; i++) hash = hash * 31 + static_cast<uint32_t>(static_cast<signed char>(name[i]));
  return hash;
}

// Field numbers above this do not fit a key's 32 bits.
constexpr uint32_t PROTO_FIELD_NUMBER_MAX = (1u << 29) - 1;

// The field of that name hash when it has the writer's type, else null. The index and the
// number come from a loaded asset, so both are checked.
inline const ProtoField* Proto_FieldForWriter(const ProtoWriter* writer, uint32_t hash, uint32_t type) {
  if (!writer || !writer->message || !writer->message->fields) return nullptr;
  const int index = DDL_FindMemberInBlock(&writer->message->fieldIndex, hash);
  if (index < 0 || index >= writer->message->fieldCount) return nullptr;
  const ProtoField* field = &writer->message->fields[index];
  return field->type == type && field->number != 0 && field->number <= PROTO_FIELD_NUMBER_MAX ? field : nullptr;
}

// One field by its name's hash each; false when the schema lacks the field, its type is another
// writer's, or the field does not fit (then nothing of it is written: an overfull message ends
// at a whole field). Inline: a message is a run of these, each a lookup and a few bytes.
inline bool ProtoWriter_WriteBoolByHash(ProtoWriter* writer, uint32_t field, bool value) {
  const ProtoField* f = Proto_FieldForWriter(writer, field, PROTO_TYPE_BOOL);
  return f && writer->encoder.writeBoolField(f->number, value);
}
inline bool ProtoWriter_WriteFloatByHash(ProtoWriter* writer, uint32_t field, float value) {
  const ProtoField* f = Proto_FieldForWriter(writer, field, PROTO_TYPE_FLOAT);
  return f && writer->encoder.writeFloatField(f->number, value);
}
inline bool ProtoWriter_WriteIntByHash(ProtoWriter* writer, uint32_t field, int64_t value) {
  const ProtoField* f = Proto_FieldForWriter(writer, field, PROTO_TYPE_SINT64);
  return f && writer->encoder.writeSInt64Field(f->number, value);
}
inline bool ProtoWriter_WriteUInt64ByHash(ProtoWriter* writer, uint32_t field, uint64_t value) {
  const ProtoField* f = Proto_FieldForWriter(writer, field, PROTO_TYPE_UINT64);
  return f && writer->encoder.writeUInt64Field(f->number, value);
}
inline bool ProtoWriter_WriteStringByHash(ProtoWriter* writer, uint32_t field, const char* value) {
  const ProtoField* f = Proto_FieldForWriter(writer, field, PROTO_TYPE_STRING);
  return f && writer->encoder.writeBytesField(f->number, value, value ? static_cast<uint32_t>(strlen(value)) : 0);
}
inline bool ProtoWriter_WriteBytesByHash(ProtoWriter* writer, uint32_t field, const void* bytes, uint32_t length) {
  const ProtoField* f = Proto_FieldForWriter(writer, field, PROTO_TYPE_BYTES);
  return f && (bytes || !length) && writer->encoder.writeBytesField(f->number, bytes, length);
}
inline bool ProtoWriter_WriteMessageByHash(ProtoWriter* writer, uint32_t field, const void* bytes, uint32_t length) {
  const ProtoField* f = Proto_FieldForWriter(writer, field, PROTO_TYPE_MESSAGE);
  return f && (bytes || !length) && writer->encoder.writeBytesField(f->number, bytes, length);
}

// A field's name as the writers below take it: a literal is hashed where the call is compiled,
// a pointer or a writable array when the call runs (a constant array that is not a literal is
// passed as a pointer).
struct ProtoFieldName {
  template <size_t N>
  consteval ProtoFieldName(const char (&literal)[N]) : hash(Proto_HashName(literal)) {}
  template <size_t N>
  ProtoFieldName(char (&text)[N]) : hash(Proto_HashName(text)) {}
  template <typename T>
    requires std::is_same_v<T, const char*> || std::is_same_v<T, char*>
  ProtoFieldName(T text) : hash(Proto_HashName(text)) {}
  uint32_t hash;
};

// The same by name.
inline bool ProtoWriter_WriteBool(ProtoWriter* writer, ProtoFieldName field, bool value) {
  return ProtoWriter_WriteBoolByHash(writer, field.hash, value);
}
inline bool ProtoWriter_WriteFloat(ProtoWriter* writer, ProtoFieldName field, float value) {
  return ProtoWriter_WriteFloatByHash(writer, field.hash, value);
}
inline bool ProtoWriter_WriteInt(ProtoWriter* writer, ProtoFieldName field, int64_t value) {
  return ProtoWriter_WriteIntByHash(writer, field.hash, value);
}
inline bool ProtoWriter_WriteUInt64(ProtoWriter* writer, ProtoFieldName field, uint64_t value) {
  return ProtoWriter_WriteUInt64ByHash(writer, field.hash, value);
}
// The text up to its first zero byte.
inline bool ProtoWriter_WriteString(ProtoWriter* writer, ProtoFieldName field, const char* value) {
  return ProtoWriter_WriteStringByHash(writer, field.hash, value);
}
inline bool ProtoWriter_WriteBytes(ProtoWriter* writer, ProtoFieldName field, const void* bytes, uint32_t length) {
  return ProtoWriter_WriteBytesByHash(writer, field.hash, bytes, length);
}
inline bool ProtoWriter_WriteMessage(ProtoWriter* writer, ProtoFieldName field, const void* bytes, uint32_t length) {
  return ProtoWriter_WriteMessageByHash(writer, field.hash, bytes, length);
}
// Bytes as they are, no key: merges an encoded message of the same type into this one.
bool ProtoWriter_WriteRaw(ProtoWriter* writer, const void* bytes, uint32_t length);
int32_t ProtoWriter_GetSize(const ProtoWriter* writer);
