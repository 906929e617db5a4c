#pragma once
// Message schemas ("proto" assets) from protocol-buffers text, so that one file serves the
// engine and protoc. The subset read:
//
//   syntax = "proto2";                 optional, any syntax text
//   message <name> {                   top-level messages only, any order
//     [optional|required|repeated] <type> <name> = <number>;
//   }
//
// "//" comments run to the line's end, "/* */" ones may span lines. Types: float, uint64,
// sint64, bool, string, bytes, or the name of a message of the file; any other type (int32,
// double, enums, ...) is refused, since the engine's writer has no encoding for it. Field
// numbers are 1 to 2^29 - 1 outside protocol buffers' reserved 19000-19999, each once per
// message; two names of one message (or two message names) with the same name hash are
// refused, since the engine finds them by that hash alone. The checksum text every record
// carries is the CRC-32 of the source, as eight hexadecimal digits.

#include <string>
#include <vector>

#include "zonetool_json.h"

// Builds the "proto" asset of that name from the text; false with builder->error set (naming
// the line) on a malformed or unsupported source.
bool ZoneProto_AddSchema(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                         std::vector<ZoneWriteAsset>* assets);
