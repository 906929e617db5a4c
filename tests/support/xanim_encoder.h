/*
 * Turns a spec of rotation, translation and delta tracks into an XAnim whose pointers lead into
 * vectors held beside it in the same EncodedAnim. Encode appends to shared streams (frame numbers
 * and constants to the index streams, quantised values to the key streams, minimums and steps to
 * ranges), so the order of the appends is the format. Rotations go first, keyed before constant,
 * then translations grouped by kind. Pointers and counts are set once the streams have stopped
 * growing, and the delta tracks are built last in byte buffers of their own.
 */
#pragma once
// Float keys to the stored streams of an animation record, as a zone would hold them; used by
// the sampling tests and benchmarks. The encoded record lives as long as its EncodedAnim.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "anim/xanim_types.h"

// The record stores only how many bones have each rotation kind, no bone numbers, so the kind
// follows from the bone's position. Counts of 1, 2, 0, 0, 1 mean bone 0 has none, bones 1 and 2
// are keyed 2D and bone 3 is constant.
enum class EncRot { kNone, kKeyed2D, kKeyed, kConst2D, kConst };
enum class EncTrans { kU8, kU16, kConst, kZero };

using Quat4 = std::array<float, 4>;
using Vec3 = std::array<float, 3>;

// A rotation track of animation bone i (the i-th given; kinds must come in the order above).
struct EncRotTrack {
  EncRot kind;
  std::vector<int> frames;  // keyed: 0 .. numFrames, increasing
  // A keyed track needs as many keys as frames, which nothing here checks. A constant track uses
  // the first key, or the identity rotation when there is none.
  std::vector<Quat4> keys;  // 2D kinds: only z and w are read
};

// Unlike rotations these carry their bone number, so they may be given in any order. For kZero
// only the bone is read.
struct EncTransTrack {
  EncTrans kind;
  int bone;
  std::vector<int> frames;
  std::vector<Vec3> keys;  // const: one
};

struct EncDelta {
  bool present = false;
  // With more than one key this must hold one frame for each entry of trans.
  std::vector<int> transFrames;  // empty with one key: constant
  std::vector<Vec3> trans;       // empty: no translation record
  bool smallTrans = false;
  bool rot2D = true;
  std::vector<int> rotFrames;
  std::vector<Quat4> rot;  // empty: no rotation record
};

struct EncAnimSpec {
  EncAnimSpec(int frames, std::vector<EncRotTrack> rotations = {}, std::vector<EncTransTrack> translations = {})
      : numFrames(frames), rot(std::move(rotations)), trans(std::move(translations)) {}
  int numFrames;
  std::vector<EncRotTrack> rot;
  std::vector<EncTransTrack> trans;
  EncDelta delta;
};

// The pointers in anim lead into the vectors and motion of this same object, so a copy would still
// point at the source, and growing a vector can leave a pointer dangling.
struct EncodedAnim {
  XAnim anim = {};
  std::vector<uint8_t> indices8, keys8;
  std::vector<uint16_t> indices16, keys16, big;
  std::vector<float> ranges;
  // Slot 0 holds the translation, 1 the 2D rotation, 2 the full rotation.
  std::vector<uint8_t> deltaBytes[3];
  XAnimMotionTracks motion = {};
};

// Maps -1..1 to -32767..32767, so 0.5 becomes 16384. The input must stay within that range, or the
// result no longer fits 16 bits.
inline int16_t EncQuatComponent(float v) { return static_cast<int16_t>(std::lround(v * 32767.0f)); }

class XAnimEncoder {
 public:
  // Keeps a reference to the spec, which must outlive the encoder.
  explicit XAnimEncoder(const EncAnimSpec& spec) : spec_(spec), out_(std::make_unique<EncodedAnim>()) {}

  std::unique_ptr<EncodedAnim> Encode() {
    XAnim& a = out_->anim;
    a.name = "encoded";
    a.numFrames = static_cast<uint16_t>(spec_.numFrames);
    // The bone count is the number of rotation entries, so a bone without rotation still needs a
    // kNone entry.
    a.numBones = static_cast<uint8_t>(spec_.rot.size());
    auto count = [&](EncRot k) { return static_cast<uint8_t>(std::count_if(spec_.rot.begin(), spec_.rot.end(), [&](const EncRotTrack& t) { return t.kind == k; })); };
    a.noRotCount = count(EncRot::kNone);
    a.rot2DCount = count(EncRot::kKeyed2D);
    a.rotCount = count(EncRot::kKeyed);
    a.rot2DConstCount = count(EncRot::kConst2D);
    a.rotConstCount = count(EncRot::kConst);
    for (const EncRotTrack& t : spec_.rot) {
      if (t.kind == EncRot::kKeyed2D || t.kind == EncRot::kKeyed) RotationTrack(t);
    }
    // A second pass, so that the constants follow the frame tables of all keyed tracks in
    // indices16.
    for (const EncRotTrack& t : spec_.rot) {
      const Quat4& q = t.keys.empty() ? Quat4{0, 0, 0, 1} : t.keys[0];
      if (t.kind == EncRot::kConst2D) Push16(&out_->indices16, {EncQuatComponent(q[2]), EncQuatComponent(q[3])});
      if (t.kind == EncRot::kConst) {
        Push16(&out_->indices16, {EncQuatComponent(q[0]), EncQuatComponent(q[1]), EncQuatComponent(q[2]), EncQuatComponent(q[3])});
      }
    }
    // One pass per kind groups the tracks; within a kind they keep the order of the spec.
    for (EncTrans kind : {EncTrans::kU8, EncTrans::kU16, EncTrans::kConst, EncTrans::kZero}) {
      uint8_t n = 0;
      for (const EncTransTrack& t : spec_.trans) {
        if (t.kind != kind) continue;
        ++n;
        TranslationTrack(t);
      }
      (kind == EncTrans::kU8 ? a.transU8Count : kind == EncTrans::kU16 ? a.transU16Count : kind == EncTrans::kConst ? a.transConstCount : a.transZeroCount) = n;
    }
    // Taken only now, since an earlier push could have moved a vector's storage.
    a.indices8 = out_->indices8.data();
    a.indices16 = out_->indices16.data();
    a.ranges = out_->ranges.data();
    a.keys16 = out_->keys16.data();
    a.keys8 = out_->keys8.data();
    a.bigFrameTables = out_->big.data();
    a.indices8Count = static_cast<uint16_t>(out_->indices8.size());
    a.indices16Count = static_cast<uint16_t>(out_->indices16.size());
    a.rangesCount = static_cast<uint16_t>(out_->ranges.size());
    a.keys16Count = static_cast<uint32_t>(out_->keys16.size());
    a.keys8Count = static_cast<uint32_t>(out_->keys8.size());
    a.frameTablesCount = static_cast<uint32_t>(out_->big.size());
    if (spec_.delta.present) Delta();
    // Gives the result away, so an encoder can encode only once.
    return std::move(out_);
  }

 private:
  // Frame numbers run up to numFrames itself, so 255 is the largest that fits one byte.
  bool Small() const { return spec_.numFrames < 256; }

  static void Push16(std::vector<uint16_t>* v, std::initializer_list<int> values) {
    for (int x : values) v->push_back(static_cast<uint16_t>(x));
  }

  // Writes the index of the last key, not the number of keys, then the frames in one of three
  // layouts: bytes in a small animation, 16-bit numbers inline for a last index below 64,
  // otherwise a coarse table inline and the full one in bigFrameTables.
  void FrameTable(const std::vector<int>& frames) {
    const int count = static_cast<int>(frames.size()) - 1;
    out_->indices16.push_back(static_cast<uint16_t>(count));
    if (Small()) {
      for (int f : frames) out_->indices8.push_back(static_cast<uint8_t>(f));
    } else if (count < 64) {
      for (int f : frames) out_->indices16.push_back(static_cast<uint16_t>(f));
    } else {
      // The coarse table has every 256th frame and the last one. For a last index of 600 that is
      // four entries, keys 0, 256, 512 and 600; for 256 it is two, keys 0 and 256.
      for (int j = 0; j < ((count - 1) >> 8) + 2; ++j) out_->indices16.push_back(static_cast<uint16_t>(frames[std::min(256 * j, count)]));
      for (int f : frames) out_->big.push_back(static_cast<uint16_t>(f));
    }
  }

  void RotationTrack(const EncRotTrack& t) {
    FrameTable(t.frames);
    for (const Quat4& q : t.keys) {
      if (t.kind == EncRot::kKeyed2D) {
        Push16(&out_->keys16, {EncQuatComponent(q[2]), EncQuatComponent(q[3])});
      } else {
        Push16(&out_->keys16, {EncQuatComponent(q[0]), EncQuatComponent(q[1]), EncQuatComponent(q[2]), EncQuatComponent(q[3])});
      }
    }
  }

  // min and the step per unit of the integer, and the keys quantised.
  static void Quantise(const std::vector<Vec3>& keys, int levels, float* range, std::vector<std::array<int, 3>>* q) {
    // Needs at least one key. For an axis running from 10 to 20 with 255 levels the step is
    // 10/255, and a key at 12 becomes 51. An axis that does not change gets step 0 and integers 0,
    // which also avoids dividing by zero below.
    for (int c = 0; c < 3; ++c) {
      float lo = keys[0][c], hi = keys[0][c];
      for (const Vec3& k : keys) {
        lo = std::min(lo, k[c]);
        hi = std::max(hi, k[c]);
      }
      range[c] = lo;
      range[3 + c] = hi > lo ? (hi - lo) / static_cast<float>(levels) : 0.0f;
    }
    for (const Vec3& k : keys) {
      std::array<int, 3> v{};
      for (int c = 0; c < 3; ++c) v[c] = range[3 + c] > 0.0f ? static_cast<int>(std::lround((k[c] - range[c]) / range[3 + c])) : 0;
      q->push_back(v);
    }
  }

  void TranslationTrack(const EncTransTrack& t) {
    // The bone comes before the frames in the same stream: bone 3 with frames 0 and 10 in a small
    // animation adds 3, 0, 10 to indices8 and the last index 1 to indices16.
    out_->indices8.push_back(static_cast<uint8_t>(t.bone));
    if (t.kind == EncTrans::kZero) return;
    if (t.kind == EncTrans::kConst) {
      for (float v : t.keys[0]) out_->ranges.push_back(v);
      return;
    }
    FrameTable(t.frames);
    float range[6];
    std::vector<std::array<int, 3>> q;
    Quantise(t.keys, t.kind == EncTrans::kU8 ? 255 : 65535, range, &q);
    out_->ranges.insert(out_->ranges.end(), range, range + 6);
    for (const auto& k : q) {
      for (int v : k) {
        if (t.kind == EncTrans::kU8) {
          out_->keys8.push_back(static_cast<uint8_t>(v));
        } else {
          out_->keys16.push_back(static_cast<uint16_t>(v));
        }
      }
    }
  }

  void AppendTable(std::vector<uint8_t>* b, const std::vector<int>& frames) {
    for (int f : frames) {
      if (Small()) {
        b->push_back(static_cast<uint8_t>(f));
      } else {
        const uint16_t v = static_cast<uint16_t>(f);
        b->insert(b->end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 2);
      }
    }
  }

  template <class T>
  static void Append(std::vector<uint8_t>* b, const T& v) {
    // Copies the raw bytes of the value, so the argument's type decides how many are written.
    b->insert(b->end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + sizeof(T));
  }

  // Each track is a head followed either by one plain value or by a frame record, the frame table,
  // padding and the keys. The record's pointer to the keys is filled in afterwards.
  void Delta() {
    const EncDelta& d = spec_.delta;
    XAnimMotionTracks& m = out_->motion;
    out_->anim.motion = &m;
    if (!d.trans.empty()) {
      std::vector<uint8_t>& b = out_->deltaBytes[0];
      const int count = static_cast<int>(d.trans.size()) - 1;
      XAnimTrackHead head = {static_cast<uint16_t>(count), static_cast<uint8_t>(d.smallTrans ? 1 : 0), {}};
      Append(&b, head);
      if (count == 0) {
        for (float v : d.trans[0]) Append(&b, v);
      } else {
        XAnimTransFrames frames = {};
        std::vector<std::array<int, 3>> q;
        float range[6];
        Quantise(d.trans, d.smallTrans ? 255 : 65535, range, &q);
        std::memcpy(frames.min, range, sizeof(frames.min));
        std::memcpy(frames.size, range + 3, sizeof(frames.size));
        Append(&b, frames);
        AppendTable(&b, d.transFrames);
        while (b.size() % 4) b.push_back(0);
        // Kept as an offset because the appends below may move the buffer. The padding before it
        // starts the keys at a multiple of 4: 41 bytes grow to 44.
        const size_t keysAt = b.size();
        for (const auto& k : q) {
          for (int v : k) {
            if (d.smallTrans) {
              b.push_back(static_cast<uint8_t>(v));
            } else {
              // Without the cast an int would go in, four bytes instead of two.
              Append(&b, static_cast<uint16_t>(v));
            }
          }
        }
        uint8_t* keys = b.data() + keysAt;
        std::memcpy(b.data() + sizeof(XAnimTrackHead) + offsetof(XAnimTransFrames, keys), &keys, sizeof(keys));
      }
      m.translation = reinterpret_cast<XAnimTrackHead*>(b.data());
    }
    if (!d.rot.empty()) {
      std::vector<uint8_t>& b = out_->deltaBytes[d.rot2D ? 1 : 2];
      const int count = static_cast<int>(d.rot.size()) - 1;
      Append(&b, XAnimTrackHead{static_cast<uint16_t>(count), 0, {}});
      auto key = [&](const Quat4& q) {
        if (d.rot2D) {
          Append(&b, EncQuatComponent(q[2]));
          Append(&b, EncQuatComponent(q[3]));
        } else {
          for (float v : q) Append(&b, EncQuatComponent(v));
        }
      };
      if (count == 0) {
        key(d.rot[0]);
      } else {
        Append(&b, XAnimRotFrames{});
        AppendTable(&b, d.rotFrames);
        while (b.size() % 4) b.push_back(0);
        const size_t keysAt = b.size();
        for (const Quat4& q : d.rot) key(q);
        uint8_t* keys = b.data() + keysAt;
        // Written directly after the head, which relies on the key pointer being the first member
        // of XAnimRotFrames.
        std::memcpy(b.data() + sizeof(XAnimTrackHead), &keys, sizeof(keys));
      }
      (d.rot2D ? m.rotation2 : m.rotation4) = reinterpret_cast<XAnimTrackHead*>(b.data());
      // Only a rotation sets a flag; a translation shows through its pointer alone.
      out_->anim.flags |= d.rot2D ? XANIM_FLAG_DELTA_2D : XANIM_FLAG_DELTA_3D;
    }
  }

  const EncAnimSpec& spec_;
  std::unique_ptr<EncodedAnim> out_;
};

inline std::unique_ptr<EncodedAnim> EncodeAnim(const EncAnimSpec& spec) { return XAnimEncoder(spec).Encode(); }

// Frames 0, step, 2 step, ... ending at last.
inline std::vector<int> EvenFrames(int keys, int last) {
  std::vector<int> f;
  // Multiplies in 64 bits before dividing, so the last frame is exact: 4 keys up to 10 give 0, 3,
  // 6, 10. Needs at least two keys.
  for (int k = 0; k < keys; ++k) f.push_back(static_cast<int>(static_cast<int64_t>(last) * k / (keys - 1)));
  return f;
}
