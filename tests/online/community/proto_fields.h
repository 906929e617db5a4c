/*
 * Decodes protocol-buffers messages into a flat list of fields and unpacks the zlib records that
 * carry them. Decode splits a message with Varint, and All, One and Varints pick values out of its
 * list by field number. Nested messages stay as bytes, to be passed to Decode again.
 */
#pragma once
// Protocol-buffers messages and the analytics records that carry them, read independently of
// the engine's writer: fields by number, zlib-compressed records.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "online/community/analytics.h"

namespace q7test {

// The fields of a protocol-buffers message, read independently of the writer.
struct Field {
  // Wire type 0 fills varint; types 2 and 5 fill bytes. The other member stays zero or empty.
  uint32_t number;
  uint64_t varint;
  std::string bytes;
};
inline bool Varint(const std::string& m, size_t& at, uint64_t& v) {
  v = 0;
  // Seven bits per byte, low group first: ac 02 gives 44 + (2 << 7) = 300. Text that ends early,
  // or a tenth byte that still continues, fails.
  for (int shift = 0; at < m.size() && shift < 64; shift += 7) {
    const uint8_t b = static_cast<uint8_t>(m[at++]);
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}
inline std::vector<Field> Decode(const std::string& m) {
  std::vector<Field> out;
  for (size_t at = 0; at < m.size();) {
    uint64_t key = 0, v = 0;
    // Damage anywhere discards the fields already read too, so an empty result may mean a bad
    // message.
    if (!Varint(m, at, key)) return {};
    Field f = {static_cast<uint32_t>(key >> 3), 0, {}};
    switch (key & 7) {
      case 0:
        if (!Varint(m, at, f.varint)) return {};
        break;
      case 2:
        // Comparing with the bytes left avoids the overflow that at + v could have.
        if (!Varint(m, at, v) || v > m.size() - at) return {};
        f.bytes = m.substr(at, v);
        at += v;
        break;
      case 5:
        if (m.size() - at < 4) return {};
        f.bytes = m.substr(at, 4);
        at += 4;
        break;
      default: return {};
    }
    out.push_back(f);
  }
  return out;
}
inline std::vector<std::string> All(const std::vector<Field>& fields, uint32_t number) {
  std::vector<std::string> out;
  for (const Field& f : fields)
    if (f.number == number) out.push_back(f.bytes);
  return out;
}
inline std::string One(const std::vector<Field>& fields, uint32_t number) {
  const std::vector<std::string> all = All(fields, number);
  // The last occurrence wins, and "<absent>" keeps a missing field apart from an empty one.
  return all.empty() ? "<absent>" : all.back();
}
inline std::vector<uint64_t> Varints(const std::vector<Field>& fields, uint32_t number) {
  std::vector<uint64_t> out;
  for (const Field& f : fields)
    if (f.number == number) out.push_back(f.varint);
  return out;
}

inline std::string Inflate(const std::string& packed) {
  // A record that unpacks to more than this size gives "<bad>".
  std::string out(COMSCORE_RECORD_SIZE, '\0');
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                 packed.size()) != Z_OK)
    return "<bad>";
  out.resize(size);
  return out;
}

}  // namespace q7test
