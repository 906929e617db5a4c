/*
 * Decodes packed animation keys and adds them, weighted, to a layer of bone records. The tracks
 * share a few parallel streams without offsets, so XAnim_Sample must read the track kinds in one
 * fixed order, and a track must advance its streams even when its bone is skipped. Normalizing the
 * sums is left to the caller. Root motion and blend-shape curves have readers of their own.
 * XAnim_CheckKeyData walks the same streams in the same order to test lengths and frame tables,
 * which the samplers take as given.
 */
#include "anim/xanim_sample.h"

#include <emmintrin.h>

#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_keysearch.h"

namespace {

// Where each stream stands; every track advances the streams it owns, skipped or not.
struct XAnimStreams {
  // Holds the frame tables of small animations and, ahead of each translation track's table, the
  // number of its bone.
  const uint8_t* indices8;
  // Holds key counts, the frame tables or coarse tables of large animations, and then the constant
  // rotation keys themselves.
  const uint16_t* indices16;
  // Six floats for a keyed translation, minimum then step, and three for a constant one.
  const float* ranges;
  // Rotation keys come first and 16-bit translation keys carry on where they stop.
  const uint16_t* keys16;
  const uint8_t* keys8;
  const uint16_t* big;
};

XAnimStreams XAnim_OpenStreams(const XAnim* asset) {
  return {asset->indices8, asset->indices16, asset->ranges, asset->keys16, asset->keys8,
          static_cast<const uint16_t*>(asset->bigFrameTables)};
}

bool XAnim_IsSmall(const XAnim* asset) { return asset->numFrames < XANIM_SMALL_FRAME_LIMIT; }

// A keyed track's frame table as the streams hold it.
struct XAnimFrameTable {
  const uint8_t* bytes;     // small animation
  const uint16_t* words;    // large, fewer than XANIM_COARSE_MIN_KEYS keys
  const uint16_t* coarse;   // large, with the big table below
  const uint16_t* bigTable;
};

// One entry for every 256 keys plus one for the last key. A count of 600 gives 4 entries, for keys
// 0, 256, 512 and 600; a count of 512 gives 3.
int XAnim_CoarseCount(int count) { return ((count - 1) >> 8) + 2; }

// The count has been read; takes the frame table from the streams.
__attribute__((always_inline)) inline XAnimFrameTable XAnim_TakeFrameTable(XAnimStreams* s, bool small, int count) {
  // Starts all null, so that one kind of table is set and XAnim_FindKey can tell the layout from
  // the pointers. count is the index of the last key, which is why a table holds count + 1 frames.
  XAnimFrameTable t = {};
  if (small) {
    t.bytes = s->indices8;
    s->indices8 += count + 1;
  } else if (count < XANIM_COARSE_MIN_KEYS) {
    t.words = s->indices16;
    s->indices16 += count + 1;
  } else {
    t.coarse = s->indices16;
    s->indices16 += XAnim_CoarseCount(count);
    t.bigTable = s->big;
    s->big += count + 1;
  }
  return t;
}

// key is the stored key at or before the frame, and f is how far the frame lies towards the next
// one.
struct XAnimKeyPos {
  int key;
  float f;
};

template <class T>
__attribute__((always_inline)) inline XAnimKeyPos XAnim_Interval(const T* table, int key, float frameF) {
  const float t0 = static_cast<float>(table[key]);
  const float t1 = static_cast<float>(table[key + 1]);
  // Frames 10 and 14 with frameF 11 give 0.25. The table must increase strictly, or the divisor
  // could be zero.
  return {key, (frameF - t0) / (t1 - t0)};
}

// Assumes evenly spaced keys: a count of 40 at 0.25 gives 10. A poor guess costs probes but not
// correctness, since the search clamps it and steps on from there.
int XAnim_Guess(int count, float fraction) { return static_cast<int>(static_cast<float>(count) * fraction); }

__attribute__((always_inline)) inline XAnimKeyPos XAnim_FindKey(const XAnimFrameTable& t, int count, int frame, float frameF, float time) {
  if (t.bytes) return XAnim_Interval(t.bytes, XAnim_StepSearch(t.bytes, frame, XAnim_Guess(count, time), count), frameF);
  if (t.words) return XAnim_Interval(t.words, XAnim_StepSearch(t.words, frame, XAnim_Guess(count, time), count), frameF);
  // The coarse table narrows the search to one block of the big table. With a count of 600 there
  // are 3 blocks; block 2 starts at key 512 and has 600 - 512 = 88 intervals.
  const int blocks = XAnim_CoarseCount(count) - 1;
  const int j = XAnim_StepSearch(t.coarse, frame, XAnim_Guess(blocks, time), blocks);
  const int first = XANIM_COARSE_BLOCK * j;
  int m = count - first;
  if (m > XANIM_COARSE_BLOCK) m = XANIM_COARSE_BLOCK;
  if (m < 1) m = 1;
  const float c0 = static_cast<float>(t.coarse[j]);
  // How far the frame lies within the block, which makes a closer guess than the time over the
  // whole animation.
  const float inBlock = (frameF - c0) / (static_cast<float>(t.coarse[j + 1]) - c0);
  // The search sees the block as a table of its own, so its result counts from first.
  const int k = first + XAnim_StepSearch(t.bigTable + first, frame, XAnim_Guess(m, inBlock), m);
  return XAnim_Interval(t.bigTable, k, frameF);
}

// Where the search runs: frameF over the frames and the frame it lies in, kept below the last
// frame so that a fraction that rounds up to it still finds an interval.
struct XAnimFrame {
  float time;
  float frameF;
  int frame;
};

XAnimFrame XAnim_FrameAt(const XAnim* asset, float time) {
  XAnimFrame at;
  at.time = time;
  at.frameF = static_cast<float>(asset->numFrames) * time;
  at.frame = static_cast<int>(at.frameF);
  // With 30 frames, a time just under 1 can round to frame 30. The search then uses frame 29,
  // while frameF stays at 30 and gives f = 1 in the last interval, which is the last key.
  if (at.frame >= asset->numFrames) at.frame = asset->numFrames - 1;
  if (at.frame < 0) at.frame = 0;
  return at;
}

// ---- adding into a layer ----

bool XAnim_Skipped(int bone, const uint32_t* skip) { return bone >= XANIM_NO_BONE || DObj_TestBone(skip, bone); }

int XAnim_MapBone(const uint8_t* map, int numMapped, int animBone) {
  // An animation bone beyond the map counts as unmapped, so the map is not read past its end.
  return animBone < numMapped ? map[animBone] : XANIM_NO_BONE;
}

__m128 XAnim_Dot4(__m128 a, __m128 b) {
  __m128 m = _mm_mul_ps(a, b);
  // Adds neighbouring lanes, then the two halves, which leaves the dot product in all four lanes;
  // the caller's compare then yields a mask for the whole register.
  m = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
}

// r += weight x q, q turned to r's hemisphere first (a compare mask, no branch).
__attribute__((always_inline)) inline void XAnim_AddRotation(XAnimPoseRecord* rec, __m128 q, __m128 weight) {
  const __m128 r = _mm_loadu_ps(rec->quat);
  // q and -q are the same rotation, and summing opposite signs would cancel them out. An empty
  // record gives a dot product of 0, which is not below zero, so the first rotation goes in with
  // its own sign.
  const __m128 negative = _mm_cmplt_ps(XAnim_Dot4(r, q), _mm_setzero_ps());
  q = _mm_xor_ps(q, _mm_and_ps(negative, _mm_set1_ps(-0.0f)));
  _mm_storeu_ps(rec->quat, _mm_add_ps(r, _mm_mul_ps(q, weight)));
}

void XAnim_AddTranslation(XAnimPoseRecord* rec, const float* v, float weight) {
  rec->trans[0] += weight * v[0];
  rec->trans[1] += weight * v[1];
  rec->trans[2] += weight * v[2];
  rec->transWeight += weight;
}

// Signed 16-bit components to floats, four lanes at once.
__m128 XAnim_Int16ToFloats(__m128i x) { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)); }

__m128 XAnim_Key2D(const uint16_t* k) {
  uint32_t bits;
  std::memcpy(&bits, k, sizeof(bits));
  const __m128 zw = XAnim_Int16ToFloats(_mm_cvtsi32_si128(static_cast<int>(bits)));
  // The key holds two components, which the shuffle moves from lanes 0 and 1 to lanes 2 and 3; the
  // first two lanes become zero.
  return _mm_mul_ps(_mm_shuffle_ps(zw, zw, _MM_SHUFFLE(1, 0, 3, 2)), _mm_set1_ps(XANIM_KEY_SCALE));
}

__m128 XAnim_Key4D(const uint16_t* k) {
  return _mm_mul_ps(XAnim_Int16ToFloats(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(k))),
                    _mm_set1_ps(XANIM_KEY_SCALE));
}

// Three unsigned components in lanes 0-2, lane 3 zero; never reads past the key.
__m128 XAnim_TransKey(const uint16_t* k) {
  uint64_t bits = 0;
  std::memcpy(&bits, k, 3 * sizeof(uint16_t));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_setzero_si128()));
}

__m128 XAnim_TransKey(const uint8_t* k) {
  uint32_t bits = 0;
  std::memcpy(&bits, k, 3);
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)), zero), zero));
}

// t += weight x v and the translation weight += weight, as one register.
void XAnim_AddTranslation4(XAnimPoseRecord* rec, __m128 v, float weight) {
  // Needs lane 3 of v to be zero, as XAnim_TransKey and the ranges make it; otherwise the key
  // would leak into the translation weight.
  const __m128 add = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(weight)), _mm_setr_ps(0.0f, 0.0f, 0.0f, weight));
  _mm_storeu_ps(rec->trans, _mm_add_ps(_mm_loadu_ps(rec->trans), add));
}

// A straight line between the keys, so a rotation between two different unit keys comes out
// shorter than unit length.
__m128 XAnim_LerpKeys(__m128 a, __m128 b, float f) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(f))); }

template <class Key>
void XAnim_TranslationValue(const float* range, const Key* k0, const Key* k1, float f, float* out) {
  for (int c = 0; c < 3; ++c) {
    const float a = static_cast<float>(k0[c]);
    const float b = static_cast<float>(k1[c]);
    // Minimum plus step times the interpolated key: minimum 10, step 0.5, keys 4 and 8 and f = 0.5
    // give 10 + 0.5 x 6 = 13.
    out[c] = range[c] + range[3 + c] * (a + (b - a) * f);
  }
}

// The rotation kinds, then the translation kinds; at == nullptr takes the last keys.
struct XAnimSampler {
  const XAnim* asset;
  const uint8_t* map;
  int numMapped;
  XAnimPoseRecord* layer;
  float weight;
  const uint32_t* skip;
  const XAnimFrame* at;
  XAnimStreams s;
  // Numbers the rotation tracks as they are read. Translation tracks do not use it, because they
  // name their bones in indices8.
  int animBone;
};

__attribute__((always_inline)) inline XAnimPoseRecord* XAnim_NextRecord(XAnimSampler* c) {
  // Counts on even when the bone is skipped, or later rotation tracks would land on the wrong
  // bones.
  const int bone = XAnim_MapBone(c->map, c->numMapped, c->animBone++);
  return XAnim_Skipped(bone, c->skip) ? nullptr : &c->layer[bone];
}

// These tracks store nothing, but each still uses up an animation bone and adds a weighted
// identity, so the bone counts as posed and pulls its share in a blend.
void XAnim_SampleNoRotations(XAnimSampler* c) {
  const __m128 identity = _mm_setr_ps(0.0f, 0.0f, 0.0f, c->weight);
  for (int i = 0; i < c->asset->noRotCount; ++i) {
    if (XAnimPoseRecord* rec = XAnim_NextRecord(c)) _mm_storeu_ps(rec->quat, _mm_add_ps(_mm_loadu_ps(rec->quat), identity));
  }
}

template <int kComponents>
void XAnim_SampleKeyedRotations(XAnimSampler* c, int tracks) {
  const bool small = XAnim_IsSmall(c->asset);
  const __m128 w = _mm_set1_ps(c->weight);
  for (int i = 0; i < tracks; ++i) {
    // Count, frame table and keys are all taken before the skip test below, so that the next track
    // starts in the right place.
    const int count = *c->s.indices16++;
    const XAnimFrameTable table = XAnim_TakeFrameTable(&c->s, small, count);
    const uint16_t* keys = c->s.keys16;
    c->s.keys16 += (count + 1) * kComponents;
    XAnimPoseRecord* rec = XAnim_NextRecord(c);
    if (!rec) continue;
    if (!c->at) {
      const uint16_t* k = keys + count * kComponents;
      XAnim_AddRotation(rec, kComponents == 2 ? XAnim_Key2D(k) : XAnim_Key4D(k), w);
      continue;
    }
    const XAnimKeyPos p = XAnim_FindKey(table, count, c->at->frame, c->at->frameF, c->at->time);
    const uint16_t* k0 = keys + p.key * kComponents;
    // The next key exists, because the search returns at most count - 1 and the keys run to count.
    const uint16_t* k1 = k0 + kComponents;
    const __m128 q = kComponents == 2 ? XAnim_LerpKeys(XAnim_Key2D(k0), XAnim_Key2D(k1), p.f)
                                      : XAnim_LerpKeys(XAnim_Key4D(k0), XAnim_Key4D(k1), p.f);
    XAnim_AddRotation(rec, q, w);
  }
}

template <int kComponents>
void XAnim_SampleConstRotations(XAnimSampler* c, int tracks) {
  const __m128 w = _mm_set1_ps(c->weight);
  for (int i = 0; i < tracks; ++i) {
    // Constant keys lie in indices16 itself, right behind the data of the keyed rotations, and not
    // in keys16.
    const uint16_t* k = c->s.indices16;
    c->s.indices16 += kComponents;
    if (XAnimPoseRecord* rec = XAnim_NextRecord(c)) {
      XAnim_AddRotation(rec, kComponents == 2 ? XAnim_Key2D(k) : XAnim_Key4D(k), w);
    }
  }
}

__attribute__((always_inline)) inline XAnimPoseRecord* XAnim_NamedRecord(XAnimSampler* c) {
  // The bone number is consumed for skipped bones as well.
  const int bone = XAnim_MapBone(c->map, c->numMapped, *c->s.indices8++);
  return XAnim_Skipped(bone, c->skip) ? nullptr : &c->layer[bone];
}

// keyStream points at the sampler's own keys8 or keys16 pointer, so what one track consumes
// carries over to the next.
template <class Key>
void XAnim_SampleKeyedTranslations(XAnimSampler* c, int tracks, const Key** keyStream) {
  const bool small = XAnim_IsSmall(c->asset);
  for (int i = 0; i < tracks; ++i) {
    // Has to come before the frame table: in a small animation both lie in indices8, the bone
    // number first.
    XAnimPoseRecord* rec = XAnim_NamedRecord(c);
    const int count = *c->s.indices16++;
    const XAnimFrameTable table = XAnim_TakeFrameTable(&c->s, small, count);
    const float* range = c->s.ranges;
    c->s.ranges += 6;
    const Key* keys = *keyStream;
    *keyStream += (count + 1) * 3;
    if (!rec) continue;
    // Lane 3 stays zero in both, as XAnim_AddTranslation4 requires.
    const __m128 min = _mm_setr_ps(range[0], range[1], range[2], 0.0f);
    const __m128 step = _mm_setr_ps(range[3], range[4], range[5], 0.0f);
    __m128 k;
    if (!c->at) {
      k = XAnim_TransKey(keys + count * 3);
    } else {
      const XAnimKeyPos p = XAnim_FindKey(table, count, c->at->frame, c->at->frameF, c->at->time);
      k = XAnim_LerpKeys(XAnim_TransKey(keys + p.key * 3), XAnim_TransKey(keys + p.key * 3 + 3), p.f);
    }
    XAnim_AddTranslation4(rec, _mm_add_ps(min, _mm_mul_ps(step, k)), c->weight);
  }
}

void XAnim_SampleOtherTranslations(XAnimSampler* c) {
  for (int i = 0; i < c->asset->transConstCount; ++i) {
    XAnimPoseRecord* rec = XAnim_NamedRecord(c);
    const float* v = c->s.ranges;
    c->s.ranges += 3;
    if (rec) XAnim_AddTranslation(rec, v, c->weight);
  }
  for (int i = 0; i < c->asset->transZeroCount; ++i) {
    // Adds weight without a value, which draws the average towards zero: blended evenly with a
    // leaf at 4, the bone ends at 2.
    if (XAnimPoseRecord* rec = XAnim_NamedRecord(c)) rec->transWeight += c->weight;
  }
}

// The order of these calls is the order of the data. Moving one would make every kind after it
// read from the wrong place or pose the wrong bones.
void XAnim_Sample(XAnimSampler* c) {
  const XAnim* a = c->asset;
  XAnim_SampleNoRotations(c);
  XAnim_SampleKeyedRotations<2>(c, a->rot2DCount);
  XAnim_SampleKeyedRotations<4>(c, a->rotCount);
  XAnim_SampleConstRotations<2>(c, a->rot2DConstCount);
  XAnim_SampleConstRotations<4>(c, a->rotConstCount);
  XAnim_SampleKeyedTranslations<uint8_t>(c, a->transU8Count, &c->s.keys8);
  XAnim_SampleKeyedTranslations<uint16_t>(c, a->transU16Count, &c->s.keys16);
  XAnim_SampleOtherTranslations(c);
}

// ---- root motion ----

// The track's frame table (right after its frames record) searched at frameF.
XAnimKeyPos XAnim_FindDeltaKey(const XAnim* asset, const uint8_t* table, int count, const XAnimFrame& at) {
  // Root-motion tables have no coarse level, whatever their length; the animation's size alone
  // decides between bytes and words.
  const int g = XAnim_Guess(count, at.time);
  if (XAnim_IsSmall(asset)) return XAnim_Interval(table, XAnim_StepSearch(table, at.frame, g, count), at.frameF);
  const uint16_t* words = reinterpret_cast<const uint16_t*>(table);
  return XAnim_Interval(words, XAnim_StepSearch(words, at.frame, g, count), at.frameF);
}

// at == nullptr: the last key.
void XAnim_DeltaTrans(const XAnim* asset, const XAnimTrackHead* head, const XAnimFrame* at, float* trans) {
  // Clears four floats, so the buffer must have room for four although a keyed track fills three.
  // Without a track the motion is zero.
  trans[0] = trans[1] = trans[2] = trans[3] = 0.0f;
  if (!head) return;
  const auto* track = reinterpret_cast<const XAnimDeltaTrans*>(head);
  const int count = head->keyCount;
  // A count of zero marks a constant track, whose value lies where the frames record would be.
  if (count == 0) {
    std::memcpy(trans, track->u.constant, sizeof(track->u.constant));
    return;
  }
  const XAnimTransFrames& frames = track->u.frames;
  float range[6];
  std::memcpy(range, frames.min, sizeof(frames.min));
  std::memcpy(range + 3, frames.size, sizeof(frames.size));
  // Without a frame, key and next are both the last key and f is 0, so nothing beyond the last key
  // is read.
  int key = count;
  float f = 0.0f;
  if (at) {
    const XAnimKeyPos kp = XAnim_FindDeltaKey(asset, reinterpret_cast<const uint8_t*>(&frames + 1), count, *at);
    key = kp.key;
    f = kp.f;
  }
  const int next = key < count ? key + 1 : key;
  if (head->smallTranslation) {
    XAnim_TranslationValue(range, frames.keys + key * 3, frames.keys + next * 3, f, trans);
  } else {
    // The key array is declared in bytes and holds 16-bit values when the track is not marked
    // small.
    const uint16_t* k = reinterpret_cast<const uint16_t*>(frames.keys);
    XAnim_TranslationValue(range, k + key * 3, k + next * 3, f, trans);
  }
}

void XAnim_KeyToFloats(const int16_t* key, int n, float* out) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(key[i]);
}

// Writes n components in stored units, with 32767 standing for 1, and does not scale them. Without
// a track the result is the identity: zeros and 32767 last.
void XAnim_DeltaRot(const XAnim* asset, const XAnimTrackHead* head, int n, const XAnimFrame* at, float* out) {
  if (!head) {
    for (int i = 0; i < n; ++i) out[i] = 0.0f;
    out[n - 1] = 32767.0f;
    return;
  }
  const auto* track = reinterpret_cast<const XAnimDeltaQuat*>(head);
  const int count = head->keyCount;
  int16_t k0[4], k1[4];
  if (count == 0) {
    // Keys are copied out by bytes, so they need no particular alignment.
    std::memcpy(k0, track->u.constant, n * sizeof(int16_t));
    XAnim_KeyToFloats(k0, n, out);
    return;
  }
  const uint8_t* keys = track->u.frames.keys;
  if (!at) {
    std::memcpy(k0, keys + count * n * sizeof(int16_t), n * sizeof(int16_t));
    XAnim_KeyToFloats(k0, n, out);
    return;
  }
  const XAnimKeyPos kp = XAnim_FindDeltaKey(asset, reinterpret_cast<const uint8_t*>(&track->u.frames + 1), count, *at);
  std::memcpy(k0, keys + kp.key * n * sizeof(int16_t), n * sizeof(int16_t));
  std::memcpy(k1, keys + (kp.key + 1) * n * sizeof(int16_t), n * sizeof(int16_t));
  // Zeroed because XAnim_LerpQuatKeys works on four components, while a 2-component key fills two.
  float a[4] = {}, b[4] = {}, r[4];
  XAnim_KeyToFloats(k0, n, a);
  XAnim_KeyToFloats(k1, n, b);
  XAnim_LerpQuatKeys(a, b, kp.f, r);
  std::memcpy(out, r, n * sizeof(float));
}

// Null at the last key (time 1 or a one-frame animation).
bool XAnim_DeltaFrame(const XAnim* asset, float time, XAnimFrame* at) {
  // at is left unset on false, so callers pass a null frame on and get the last key.
  if (time == 1.0f || asset->numFrames == 0) return false;
  *at = XAnim_FrameAt(asset, time);
  return true;
}

// ---- blend-shape curves ----

float XAnim_CurveValue(const uint16_t* keys, int s, float f, float scaleV, float scaleQ, float scaleC) {
  // One 16-bit key packs three numbers. For 1000 they are 1000 / 375 = 2, (1000 / 15) % 25 = 16
  // and 1000 % 15 = 10. The first is the value at the key; the others bend the curve up to the
  // next key, and 12 and 7 are their neutral values.
  const uint32_t K = keys[s], K1 = keys[s + 1];
  const float p0 = static_cast<float>(K / 375) * scaleV / 173.0f;
  const float p1 = static_cast<float>(K1 / 375) * scaleV / 173.0f;
  const float b = 3.0f * (static_cast<float>(2 * ((K / 15) % 25) + 1) * scaleQ / 25.0f - scaleQ);
  const float a = static_cast<float>(2 * (K % 15) + 1) * scaleC / 15.0f - scaleC;
  // At f = 0 this is p0, and at f = 1 the a and b terms cancel and leave p1, so neighbouring
  // segments meet whatever their bends are.
  return p0 + (p1 - p0 - b + 5.0f * a) * f + (b - 15.0f * a) * f * f + 10.0f * a * f * f * f;
}

// ---- checking stored key data ----

// Every stream read against its stored length, and every frame table against the rules the
// searches rely on (0 first, the last frame last, increasing).
struct XAnimStreamCheck {
  const XAnim* asset;
  // Elements used so far in each stream, which also serve as the read position.
  uint32_t indices8, indices16, ranges, keys16, keys8, big;
  bool ok = true;

  // ok does not recover once false, so a later call that would fit still returns false and its
  // data is not read.
  bool Take(uint32_t* used, uint32_t n, uint32_t limit) {
    *used += n;
    if (*used > limit) ok = false;
    return ok;
  }

  template <class T>
  bool Table(const T* t, int count) {
    // Testing ok first keeps a table that failed its length test from being read.
    if (!ok || t[0] != 0 || t[count] != asset->numFrames) return ok = false;
    for (int k = 0; k < count; ++k) {
      if (t[k] >= t[k + 1]) return ok = false;
    }
    return true;
  }

  // The count and frame table of a keyed track.
  int Keyed() {
    if (!Take(&indices16, 1, asset->indices16Count)) return 0;
    const int count = asset->indices16[indices16 - 1];
    // A keyed track needs at least two keys, since the searches look for an interval.
    if (count < 1) {
      ok = false;
      return 0;
    }
    // The three layouts must match XAnim_TakeFrameTable; a change to one needs the same change
    // here.
    if (XAnim_IsSmall(asset)) {
      if (Take(&indices8, count + 1, asset->indices8Count)) Table(asset->indices8 + indices8 - (count + 1), count);
    } else if (count < XANIM_COARSE_MIN_KEYS) {
      if (Take(&indices16, count + 1, asset->indices16Count)) Table(asset->indices16 + indices16 - (count + 1), count);
    } else {
      const int n = XAnim_CoarseCount(count);
      if (Take(&indices16, n, asset->indices16Count) && Take(&big, count + 1, asset->frameTablesCount)) {
        const uint16_t* table = static_cast<const uint16_t*>(asset->bigFrameTables) + big - (count + 1);
        const uint16_t* coarse = asset->indices16 + indices16 - n;
        if (Table(table, count)) {
          for (int j = 0; j < n; ++j) {
            // The coarse entries must equal the big table's frames at the block starts and at the
            // last key, or the first search would choose a block that does not hold the frame.
            if (coarse[j] != table[j * XANIM_COARSE_BLOCK < count ? j * XANIM_COARSE_BLOCK : count]) ok = false;
          }
        }
      }
    }
    // Returns 0 after a failure, so the caller's sizes stay small while the loop ends.
    return ok ? count : 0;
  }
};

bool XAnim_CheckDeltaTrack(const XAnim* asset, const XAnimTrackHead* head, uint32_t frameOffset) {
  if (!head || head->keyCount == 0) return true;
  // The table follows the head and the frames record, the same place the root-motion readers look.
  const uint8_t* table = reinterpret_cast<const uint8_t*>(head) + sizeof(XAnimTrackHead) + frameOffset;
  XAnimStreamCheck c{asset, 0, 0, 0, 0, 0, 0};
  if (XAnim_IsSmall(asset)) return c.Table(table, head->keyCount);
  uint16_t words[2];
  // Only the ends and the order matter; read the u16 table unaligned-safely.
  for (int k = 0; k < head->keyCount; ++k) {
    std::memcpy(words, table + 2 * k, sizeof(words));
    if (words[0] >= words[1]) return false;
  }
  std::memcpy(words, table, 2);
  uint16_t last;
  std::memcpy(&last, table + 2 * head->keyCount, 2);
  return words[0] == 0 && last == asset->numFrames;
}

}  // namespace

// Mirrors XAnim_Sample's order, as each position is the sum of what came before. Tracks without
// rotation data are absent here because they take nothing from the streams.
bool XAnim_CheckKeyData(const XAnim* a) {
  XAnimStreamCheck c{a, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < a->rot2DCount + a->rotCount && c.ok; ++i) {
    const int count = c.Keyed();
    // A rotation key has two components in the 2D tracks, which come first, and four in the
    // others.
    c.Take(&c.keys16, (count + 1) * (i < a->rot2DCount ? 2 : 4), a->keys16Count);
  }
  c.Take(&c.indices16, 2 * a->rot2DConstCount + 4 * a->rotConstCount, a->indices16Count);
  for (int i = 0; i < a->transU8Count + a->transU16Count && c.ok; ++i) {
    c.Take(&c.indices8, 1, a->indices8Count);
    const int count = c.Keyed();
    c.Take(&c.ranges, 6, a->rangesCount);
    if (i < a->transU8Count) {
      c.Take(&c.keys8, (count + 1) * 3, a->keys8Count);
    } else {
      c.Take(&c.keys16, (count + 1) * 3, a->keys16Count);
    }
  }
  // Constant and zero translations both carry a bone number, but just the constant ones have
  // floats.
  c.Take(&c.indices8, a->transConstCount + a->transZeroCount, a->indices8Count);
  c.Take(&c.ranges, 3 * a->transConstCount, a->rangesCount);
  if (!c.ok) return false;
  if (const XAnimMotionTracks* m = a->motion) {
    if (!XAnim_CheckDeltaTrack(a, m->translation, sizeof(XAnimTransFrames)) ||
        !XAnim_CheckDeltaTrack(a, m->rotation2, sizeof(XAnimRotFrames)) ||
        !XAnim_CheckDeltaTrack(a, m->rotation4, sizeof(XAnimRotFrames))) {
      return false;
    }
  }
  return true;
}

void XAnim_AddLastKeys(const XAnim* asset, const uint8_t* boneIndexOfAnimBone, int numMappedBones,
                       XAnimPoseRecord* layer, float weight, const uint32_t* skipSet) {
  XAnimSampler c = {asset, boneIndexOfAnimBone, numMappedBones, layer, weight, skipSet, nullptr, XAnim_OpenStreams(asset), 0};
  XAnim_Sample(&c);
}

void XAnim_AddKeysAtTime(const XAnim* asset, const uint8_t* boneIndexOfAnimBone, int numMappedBones, float time,
                         float weight, XAnimPoseRecord* layer, const uint32_t* skipSet) {
  // A single stored frame offers no interval to search, so the last key stands for any time.
  if (asset->numFrames == 0) {
    XAnim_AddLastKeys(asset, boneIndexOfAnimBone, numMappedBones, layer, weight, skipSet);
    return;
  }
  const XAnimFrame at = XAnim_FrameAt(asset, time);
  XAnimSampler c = {asset, boneIndexOfAnimBone, numMappedBones, layer, weight, skipSet, &at, XAnim_OpenStreams(asset), 0};
  XAnim_Sample(&c);
}

void XAnim_GetDeltaQuat(const XAnim* asset, float time, float* quat, float* trans) {
  XAnimFrame at;
  const XAnimFrame* where = XAnim_DeltaFrame(asset, time, &at) ? &at : nullptr;
  const XAnimMotionTracks* m = asset->motion;
  // An asset without motion yields the identity rotation in stored units and no translation.
  XAnim_DeltaRot(asset, m ? m->rotation4 : nullptr, 4, where, quat);
  XAnim_DeltaTrans(asset, m ? m->translation : nullptr, where, trans);
}

void XAnim_GetDeltaQuat2D(const XAnim* asset, float time, float* quat2D, float* trans) {
  XAnimFrame at;
  const XAnimFrame* where = XAnim_DeltaFrame(asset, time, &at) ? &at : nullptr;
  const XAnimMotionTracks* m = asset->motion;
  XAnim_DeltaRot(asset, m ? m->rotation2 : nullptr, 2, where, quat2D);
  XAnim_DeltaTrans(asset, m ? m->translation : nullptr, where, trans);
}

void XAnim_GetDeltaTransAtEnd(const XAnimDeltaPart* deltaPart, float* trans) {
  // The frame-table width does not matter at the last key.
  static const XAnim kAny = {};
  XAnim_DeltaTrans(&kAny, deltaPart ? deltaPart->translation : nullptr, nullptr, trans);
}

void XAnim_LerpQuatKeys(const float* key0, const float* key1, float f, float* out) {
  // Four floats are read from both keys and written to out, whatever the track stores, and the
  // result is not normalized.
  for (int i = 0; i < 4; ++i) out[i] = key0[i] + (key1[i] - key0[i]) * f;
}

float XAnim_DecodeCurveScale(uint8_t code) {
  // Two linear pieces give x, with small codes on the coarser one. Code 0 gives x = -1 and a scale
  // of 0, and code 80 gives x = 0 and a scale of 1.
  const float x = code >= 16 ? static_cast<float>(code - 80) * 0.0068359375f : static_cast<float>(code) * 0.03515625f - 1.0f;
  float p = 1.0f + x;  // (1 + x)^16 by four squarings
  p *= p;
  p *= p;
  p *= p;
  p *= p;
  return p;
}

void XAnim_AddBlendShapeCurves(float time, float fraction, const XAnim* asset, const uint16_t* channelOfCurve,
                               int numChannels, float* weights) {
  const uint16_t* frames = asset->curveFrames;
  const uint16_t* keys = asset->curveKeys;
  // A stored pointer may be absent however many curves are named.
  if (!asset->curveScales || !asset->curveKeyCounts || !keys) return;
  const float frameF = static_cast<float>(asset->numFrames) * time;
  // The smaller count bounds both the channel map and the asset's curves.
  const int curves = numChannels < asset->numBlendShapeCurves ? numChannels : asset->numBlendShapeCurves;
  for (int c = 0; c < curves; ++c) {
    const uint8_t* codes = asset->curveScales + 3 * c;
    const int n = asset->curveKeyCounts[c];
    // Without frames this curve cannot be placed in time, so it and the remaining ones are left
    // out.
    if (n > 0 && !frames) return;
    int s = 0;
    // A curve with no inner keys is one segment over the whole animation, so the time itself is
    // the position.
    float f = time;
    if (n > 0) {
      const uint16_t frame = static_cast<uint16_t>(frameF);
      // Finds the first inner frame after the current one. With inner frames 10 and 20 in 30
      // frames, frame 15 gives s = 1 and runs from 10 to 20, and frame 25 gives s = 2 and runs
      // from 20 to 30.
      int lo = -1, hi = n;
      while (lo + 1 < hi) {
        const int mid = (lo + hi) / 2;
        if (frame < frames[mid]) {
          hi = mid;
        } else {
          lo = mid;
        }
      }
      s = hi;
      const float start = s == 0 ? 0.0f : static_cast<float>(frames[s - 1]);
      const float end = s == n ? static_cast<float>(asset->numFrames) : static_cast<float>(frames[s]);
      f = (frameF - start) / (end - start);
    }
    const float value = XAnim_CurveValue(keys, s, f, XAnim_DecodeCurveScale(codes[0]), XAnim_DecodeCurveScale(codes[1]),
                                         XAnim_DecodeCurveScale(codes[2]));
    // Adds to the channel, so several curves or leaves can share one weight; the caller clears or
    // fades the array.
    weights[channelOfCurve[c]] += 2.0f * value * fraction;
    frames += n;
    // A curve stores two keys more than it has frames, because the start and the end of the
    // animation have keys but no frame entry.
    keys += n + 2;
  }
}

uint32_t XAnim_GetTotalCurveKeys(const XAnim* asset) {
  uint32_t total = 0;
  // Counts inner keys, so the key array holds two more per curve than this total. Without key
  // counts the total is 0.
  for (int c = 0; c < asset->numBlendShapeCurves; ++c) total += asset->curveKeyCounts ? asset->curveKeyCounts[c] : 0;
  return total;
}
