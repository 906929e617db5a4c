/*
 * Encodes small animations with known keys, samples them, and compares the accumulated bone
 * records with values worked out by hand or by a plain linear search. EncodeAnim turns a spec of
 * rotation and translation tracks into key data, a Layer supplies the records, bone map and skip
 * mask, and SampleAt chooses between the end-key reader and the timed one. Sampling adds into the
 * records, so a check on a single sample needs a fresh Layer. Root motion, blend shape curves, the
 * interval search and the key data check are called directly, without a Layer.
 */
#include "anim/xanim_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/xanim.h"
#include "anim/xanim_keysearch.h"
#include "support/xanim_encoder.h"

namespace {

// Sine and cosine of 45 degrees, so both z and w of Yaw(90), since a quaternion stores half the
// turn.
constexpr float kSin45 = 0.70710678f;

// Rotation about z in x, y, z, w order. Dividing by 360 rather than 180 halves the angle: Yaw(90)
// gives h = pi/4 and (0, 0, 0.7071, 0.7071).
Quat4 Yaw(float degrees) {
  const float h = degrees * 3.14159265f / 360.0f;
  return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}

// The key interval of a float frame list by a plain linear search.
void ReferenceInterval(const std::vector<int>& frames, float frameF, int* key, float* f) {
  // The interval is chosen by the whole frame, while the fraction below keeps the float. With keys
  // at 0, 10, 20, frameF 19.5 picks key 1 by frame 19 and gives f = 0.95.
  const int frame = static_cast<int>(frameF);
  // The loop stops at the second-to-last key at the latest, so k + 1 is still a key. The list
  // needs at least two keys, on different frames, or the division below has no interval to use.
  int k = 0;
  while (k + 2 < static_cast<int>(frames.size()) && frames[k + 1] <= frame) ++k;
  *key = k;
  *f = (frameF - static_cast<float>(frames[k])) / static_cast<float>(frames[k + 1] - frames[k]);
}

// One record per bone and an identity map, so bone i of the animation lands in record i. The
// records start at zero, which later checks use to tell an unwritten bone. The skip mask starts
// clear.
struct Layer {
  std::vector<XAnimPoseRecord> records;
  std::vector<uint8_t> map;
  uint32_t skip[8] = {};
  explicit Layer(int bones) : records(bones), map(bones) {
    for (int i = 0; i < bones; ++i) map[i] = static_cast<uint8_t>(i);
  }
};

// The compare is exact on purpose: only 1.0f itself goes to the end-key reader, and 0.99999994f is
// still interpolated. The two readers take the weight and the records in opposite order.
void SampleAt(const XAnim* a, float time, Layer* l, float weight = 1.0f) {
  if (time == 1.0f) {
    XAnim_AddLastKeys(a, l->map.data(), static_cast<int>(l->map.size()), l->records.data(), weight, l->skip);
  } else {
    XAnim_AddKeysAtTime(a, l->map.data(), static_cast<int>(l->map.size()), time, weight, l->records.data(), l->skip);
  }
}

TEST(XAnimSampleTest, KeysTenFramesApartInterpolateAtTheFraction) {
  // Keys at frames 0 and 10 of a 10-frame animation, time 0.55: frame 5, key 0, f 0.55.
  const auto enc = EncodeAnim({10,
                               {{EncRot::kKeyed2D, {0, 10}, {Yaw(0), Yaw(90)}}},
                               {{EncTrans::kU16, 0, {0, 10}, {Vec3{0, 0, 0}, Vec3{10, 20, 30}}}}});
  Layer l(1);
  SampleAt(&enc->anim, 0.55f, &l);
  const XAnimPoseRecord& r = l.records[0];
  // The blend is linear and the result is not normalized: z is 0.55 * 0.7071 = 0.3889 and w is 1 -
  // 0.2929 * 0.55 = 0.8389.
  EXPECT_NEAR(r.quat[2], 0.55f * kSin45, 1e-4f);
  EXPECT_NEAR(r.quat[3], 1.0f + (kSin45 - 1.0f) * 0.55f, 1e-4f);
  EXPECT_NEAR(r.trans[0], 5.5f, 1e-3f);
  EXPECT_NEAR(r.trans[1], 11.0f, 1e-3f);
  EXPECT_NEAR(r.trans[2], 16.5f, 1e-3f);
  EXPECT_EQ(r.transWeight, 1.0f);
}

// Uneven frames, so that a search from the proportional guess has to move.
std::vector<int> UnevenFrames(int keys) {
  std::vector<int> f;
  int frame = 0;
  // Steps are 5 frames after every seventh key and 1 otherwise, with 2 more past the middle.
  // Twelve keys land on 0, 5, 6, 7, 8, 9, 10, 11, 18, 21, 24, 27.
  for (int k = 0; k < keys; ++k) {
    f.push_back(frame);
    frame += 1 + (k % 7 == 0 ? 4 : 0) + (k > keys / 2 ? 2 : 0);
  }
  return f;
}

TEST(XAnimSampleTest, EveryTableFormMatchesALinearSearchOfTheFloatKeys) {
  struct Case {
    const char* name;
    int keys;
    int numFramesPad;  // frames after the last key's natural position
  };
  const Case cases[] = {
      {"small", 12, 0},
      {"large, inline table", 40, 300},
      {"large, coarse table of 300 keys", 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> frames = UnevenFrames(c.keys);
    // Only the last key moves, which stretches the final interval. With 40 keys it goes from frame
    // 99 to 399, so the animation is long although its keys are few.
    frames.back() += c.numFramesPad;
    const int numFrames = frames.back();
    std::vector<Quat4> rot;
    std::vector<Vec3> trans;
    for (int k = 0; k < c.keys; ++k) {
      rot.push_back(Yaw(static_cast<float>(k % 50)));
      trans.push_back({static_cast<float>(k), static_cast<float>(k % 5), -2.0f * static_cast<float>(k % 3)});
    }
    const auto enc = EncodeAnim({numFrames,
                                 {{EncRot::kKeyed, frames, rot}},
                                 {{EncTrans::kU8, 0, frames, trans}}});
    // Guards the case table itself: the 12 keys end at frame 27 and must take the small form, the
    // other two must not.
    EXPECT_EQ(enc->anim.numFrames < XANIM_SMALL_FRAME_LIMIT, c.keys == 12);
    // 0.99999994f is the largest float below 1, so it tests the far end of the last interval
    // through the timed reader.
    for (float time : {0.0f, 0.13f, 0.5f, 0.61f, 0.87f, 0.99999994f}) {
      SCOPED_TRACE(time);
      Layer l(1);
      SampleAt(&enc->anim, time, &l);
      int k;
      float f;
      // For the 12-key case at time 0.5 this is frame 13.5, between the keys at 11 and 18: k = 7
      // and f = 2.5 / 7 = 0.357.
      const float frameF = static_cast<float>(numFrames) * time;
      ReferenceInterval(frames, frameF, &k, &f);
      const float z = rot[k][2] + (rot[k + 1][2] - rot[k][2]) * f;
      const float x = trans[k][0] + (trans[k + 1][0] - trans[k][0]) * f;
      EXPECT_NEAR(l.records[0].quat[2], z, 2e-4f);
      // 8-bit keys: the step is the range over 255.
      EXPECT_NEAR(l.records[0].trans[0], x, static_cast<float>(c.keys) / 255.0f);
    }
  }
}

TEST(XAnimSampleTest, TheLastKeyAtOneAndTheLastIntervalJustBelow) {
  const auto enc = EncodeAnim({20, {{EncRot::kKeyed2D, {0, 10, 20}, {Yaw(0), Yaw(40), Yaw(80)}}}, {}});
  Layer end(1), below(1);
  SampleAt(&enc->anim, 1.0f, &end);
  SampleAt(&enc->anim, 0.975f, &below);
  // At 1 the third key comes out whole, sin 40 = 0.6428. At 0.975 the value is 0.6277, so the two
  // readers can be told apart.
  EXPECT_NEAR(end.records[0].quat[2], Yaw(80)[2], 1e-4f);
  // Frame 19.5: f 0.95 from key 1 to key 2.
  EXPECT_NEAR(below.records[0].quat[2], Yaw(40)[2] + (Yaw(80)[2] - Yaw(40)[2]) * 0.95f, 1e-4f);
}

TEST(XAnimSampleTest, AOneFrameAnimationAlwaysGivesItsLastKeys) {
  const auto enc = EncodeAnim({0,
                               {{EncRot::kConst, {}, {Quat4{0.6f, 0, 0, 0.8f}}}},
                               {{EncTrans::kConst, 0, {}, {Vec3{1, 2, 3}}}}});
  // Zero frames leave no interval to interpolate in. Times 0 and 0.4 check that the timed reader
  // copes with this, and time 1 takes the end-key reader.
  for (float time : {0.0f, 0.4f, 1.0f}) {
    Layer l(1);
    SampleAt(&enc->anim, time, &l);
    EXPECT_NEAR(l.records[0].quat[0], 0.6f, 1e-4f);
    EXPECT_NEAR(l.records[0].quat[3], 0.8f, 1e-4f);
    EXPECT_FLOAT_EQ(l.records[0].trans[2], 3.0f);
  }
}

// The two keys are the same rotation with opposite signs. Added as they stand at weight 0.5 each
// they would cancel to zero; with the second one negated, y is 0.3 + 0.3 = 0.6.
TEST(XAnimSampleTest, OppositeKeysAreAlignedBeforeTheyAdd) {
  const auto a = EncodeAnim({0, {{EncRot::kConst, {}, {Quat4{0, 0.6f, 0, 0.8f}}}}, {}});
  const auto b = EncodeAnim({0, {{EncRot::kConst, {}, {Quat4{0, -0.6f, 0, -0.8f}}}}, {}});
  Layer l(1);
  SampleAt(&a->anim, 1.0f, &l, 0.5f);
  SampleAt(&b->anim, 1.0f, &l, 0.5f);
  EXPECT_NEAR(l.records[0].quat[1], 0.6f, 1e-4f);
  EXPECT_NEAR(l.records[0].quat[3], 0.8f, 1e-4f);
}

TEST(XAnimSampleTest, EveryKindFillsItsBoneAndSkippedBonesKeepTheirStreamsInStep) {
  // Five rotation kinds on bones 0-4, four translation kinds naming bones 4..1.
  const std::vector<int> f = {0, 5, 9};
  const auto enc = EncodeAnim({9,
                               {{EncRot::kNone, {}, {}},
                                {EncRot::kKeyed2D, f, {Yaw(0), Yaw(10), Yaw(20)}},
                                {EncRot::kKeyed, f, {Yaw(0), Yaw(30), Yaw(60)}},
                                {EncRot::kConst2D, {}, {Yaw(70)}},
                                {EncRot::kConst, {}, {Quat4{1, 0, 0, 0}}}},
                               {{EncTrans::kU8, 4, f, {Vec3{0, 0, 0}, Vec3{1, 1, 1}, Vec3{2, 2, 2}}},
                                {EncTrans::kU16, 3, f, {Vec3{0, 0, 0}, Vec3{3, 3, 3}, Vec3{6, 6, 6}}},
                                {EncTrans::kConst, 2, {}, {Vec3{7, 8, 9}}},
                                {EncTrans::kZero, 1, {}, {}}}});
  // Round -1 skips nothing. Each later round drops one bone, and the remaining checks fail if the
  // dropped track's keys are not stepped over, because the next track of that kind would then read
  // them.
  for (int skipped = -1; skipped < 5; ++skipped) {
    SCOPED_TRACE(skipped);
    Layer l(5);
    // Bone 0 is the top bit of the first word, so bone 2 is 0x20000000.
    if (skipped >= 0) l.skip[0] = 0x80000000u >> skipped;
    SampleAt(&enc->anim, 1.0f, &l);
    const XAnimPoseRecord* r = l.records.data();
    // Bone 4 is a half turn with w = 0, so w alone cannot show that a bone was written; its x of 1
    // does.
    auto expectBone = [&](int bone, bool written) { EXPECT_EQ(r[bone].quat[3] != 0.0f || r[bone].quat[0] != 0.0f, written) << bone; };
    for (int b = 0; b < 5; ++b) expectBone(b, b != skipped);
    if (skipped != 0) {
      // A track without rotation keys still adds the identity, so w is exactly the weight of 1.
      EXPECT_EQ(r[0].quat[3], 1.0f);
    }
    if (skipped != 3) {
      EXPECT_NEAR(r[3].quat[2], Yaw(70)[2], 1e-4f);
    }
    if (skipped != 4) {
      EXPECT_NEAR(r[4].quat[0], 1.0f, 1e-4f);
      EXPECT_NEAR(r[4].trans[0], 2.0f, 1e-2f);
    }
    if (skipped != 3) {
      EXPECT_NEAR(r[3].trans[1], 6.0f, 1e-3f);
    }
    if (skipped != 2) {
      EXPECT_FLOAT_EQ(r[2].trans[2], 9.0f);
    }
    if (skipped != 1) {
      // A zero translation still counts its weight, although it adds no offset.
      EXPECT_EQ(r[1].transWeight, 1.0f);
      EXPECT_EQ(r[1].trans[0], 0.0f);
    }
  }
}

TEST(XAnimSampleTest, AbsentBonesAreNeverWritten) {
  const auto enc = EncodeAnim({0, {{EncRot::kConst, {}, {Yaw(10)}}, {EncRot::kConst, {}, {Yaw(20)}}}, {}});
  std::vector<XAnimPoseRecord> layer(2);
  // The skip mask stays clear, so the map entry alone keeps bone 0 from being written. Bone 1 must
  // still get its own key, 20 degrees and not 10.
  const uint8_t map[2] = {XANIM_NO_BONE, 1};
  const uint32_t skip[8] = {};
  XAnim_AddLastKeys(&enc->anim, map, 2, layer.data(), 1.0f, skip);
  EXPECT_NEAR(layer[1].quat[2], Yaw(20)[2], 1e-4f);
  EXPECT_EQ(layer[0].quat[3], 0.0f);
}

TEST(XAnimSampleTest, RootMotionInKeyUnits) {
  {
    const auto none = EncodeAnim({10, {}, {}});
    // The nines show that the translation is really written as zero and not just left alone.
    float q[4], t[4] = {9, 9, 9, 9}, q2[2];
    XAnim_GetDeltaQuat(&none->anim, 0.5f, q, t);
    // Without root motion the result is the identity rotation in key units, where 32767 stands for
    // 1.
    EXPECT_EQ(q[3], 32767.0f);
    EXPECT_EQ(q[0] + q[1] + q[2], 0.0f);
    EXPECT_EQ(t[0] + t[1] + t[2] + t[3], 0.0f);
    XAnim_GetDeltaQuat2D(&none->anim, 0.5f, q2, t);
    EXPECT_EQ(q2[0], 0.0f);
    EXPECT_EQ(q2[1], 32767.0f);
  }
  for (bool small : {true, false}) {
    SCOPED_TRACE(small);
    EncAnimSpec spec{small ? 20 : 400, {}, {}};
    const int last = spec.numFrames;
    spec.delta.present = true;
    spec.delta.smallTrans = small;
    spec.delta.transFrames = {0, last / 2, last};
    spec.delta.trans = {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{30, 0, 4}};
    spec.delta.rotFrames = {0, last};
    spec.delta.rot = {Yaw(0), Yaw(90)};
    const auto enc = EncodeAnim(spec);
    float q[2], t[4];
    // Time 0.75 is frame 15 of 20 or 300 of 400, halfway between the second and third translation
    // keys: x = 10 + 20 * 0.5 = 20 and z = 2.
    XAnim_GetDeltaQuat2D(&enc->anim, 0.75f, q, t);
    EXPECT_NEAR(t[0], 20.0f, 0.2f);
    EXPECT_NEAR(t[2], 2.0f, 0.05f);
    EXPECT_EQ(t[3], 0.0f);
    // The rotation has just two keys, so its fraction is the time itself: 23170 * 0.75 = 17377.5.
    EXPECT_NEAR(q[0], std::lround(kSin45 * 32767.0f) * 0.75f, 1.0f);
    XAnim_GetDeltaQuat2D(&enc->anim, 1.0f, q, t);
    EXPECT_NEAR(t[0], 30.0f, 0.2f);
    EXPECT_NEAR(q[1], kSin45 * 32767.0f, 1.0f);
    float end[4];
    // This reader takes the motion data and no time, and must agree with the sample at 1.
    XAnim_GetDeltaTransAtEnd(enc->anim.motion, end);
    EXPECT_NEAR(end[0], 30.0f, 0.2f);
  }
}

TEST(XAnimSampleTest, BlendShapeCurves) {
  // Scale codes: 0 gives 0; 80 gives 1 (x = 0).
  EXPECT_EQ(XAnim_DecodeCurveScale(0), 0.0f);
  EXPECT_EQ(XAnim_DecodeCurveScale(80), 1.0f);
  // The added and subtracted 1 cancel: 15 * 0.03515625 = 0.527, and its 16th power is about
  // 0.000036.
  EXPECT_NEAR(XAnim_DecodeCurveScale(15), std::pow(1.0f + 15 * 0.03515625f - 1.0f, 16.0f), 1e-6f);
  // No interior keys: from value digit 0 to 173 with the raw time; quadratic and cubic terms
  // at their middle digits (b = 12, c = 7) vanish.
  XAnim a = {};
  a.numFrames = 30;
  a.numBlendShapeCurves = 2;
  // Three scales per curve. The second curve has the same keys as the first, but its leading scale
  // code is 0, so its weight must stay 0.
  uint8_t scales[6] = {80, 80, 80, 0, 80, 80};
  uint16_t counts[2] = {0, 0};
  const uint16_t mid = 12 * 15 + 7;
  // A key packs three digits as value * 375 + b * 15 + c. The largest used here is 173 * 375 + 187
  // = 65062, which fits 16 bits.
  uint16_t keys[4] = {mid, static_cast<uint16_t>(173 * 375 + mid), mid, static_cast<uint16_t>(173 * 375 + mid)};
  a.curveScales = scales;
  a.curveKeyCounts = counts;
  a.curveKeys = keys;
  // The channels are crossed: curve 0 feeds weight 1 and curve 1 feeds weight 0.
  const uint16_t channels[2] = {1, 0};
  float weights[2] = {0, 0};
  XAnim_AddBlendShapeCurves(0.25f, 0.5f, &a, channels, 2, weights);
  EXPECT_NEAR(weights[1], 2.0f * 0.25f * 0.5f, 1e-6f);
  EXPECT_EQ(weights[0], 0.0f);
  // Counts cover interior keys, so the two end keys of a curve do not show up here.
  EXPECT_EQ(XAnim_GetTotalCurveKeys(&a), 0u);
}

// A table whose every read is counted.
struct CountingTable {
  const std::vector<int>* t;
  // Mutable because indexing is const but still has to count.
  mutable int probes = 0;
  int operator[](int i) const {
    ++probes;
    return (*t)[i];
  }
};

TEST(XAnimSampleTest, TheSearchFindsEveryIntervalFromAnyGuess) {
  const std::vector<int> frames = UnevenFrames(90);
  // The number of intervals, one less than the keys: 89 for 90 keys.
  const int count = static_cast<int>(frames.size()) - 1;
  for (int frame = 0; frame < frames.back(); ++frame) {
    int expect = 0;
    while (frames[expect + 1] <= frame) ++expect;
    // The last two guesses lie outside the table, 94 and -3 for 89 intervals, and must still lead
    // to the right interval.
    for (int guess : {0, count / 3, count - 1, count + 5, -3}) {
      CountingTable t{&frames};
      ASSERT_EQ(XAnim_StepSearch(t, frame, guess, count), expect) << frame << " " << guess;
    }
  }
  // Evenly spaced keys and the proportional guess: one or two probes.
  const std::vector<int> even = EvenFrames(65, 256);
  for (int frame = 0; frame < 256; ++frame) {
    CountingTable t{&even};
    // With 64 intervals over 256 frames, frame 10 gives the guess 2, the interval from 8 to 12, so
    // the search has no distance to walk.
    XAnim_StepSearch(t, frame, static_cast<int>(64.0f * (static_cast<float>(frame) / 256.0f)), 64);
    EXPECT_LE(t.probes, 2) << frame;
  }
}

}  // namespace

namespace {

TEST(XAnimSampleTest, KeyDataThatBreaksItsCountsIsFound) {
  const std::vector<int> f = EvenFrames(70, 300);
  std::vector<Quat4> keys(70, Quat4{0, 0, 0, 1});
  struct Case {
    const char* name;
    void (*spoil)(EncodedAnim*);
  };
  // The first case is the control. The lambdas capture nothing, which lets them convert to plain
  // function pointers.
  const Case cases[] = {
      {"as encoded", [](EncodedAnim*) {}},
      {"a count beyond the keys", [](EncodedAnim* e) { e->anim.keys16Count -= 1; }},
      {"a table not ending at the last frame", [](EncodedAnim* e) { e->anim.numFrames += 1; }},
      {"a coarse entry off its key", [](EncodedAnim* e) { e->indices16[2] += 1; }},
      {"a key count of 0", [](EncodedAnim* e) { e->indices16[0] = 0; }},
      {"more tracks than streams", [](EncodedAnim* e) { e->anim.rotConstCount = 40; }},
  };
  for (const Case& c : cases) {
    // Encoded anew for each case so that one spoiled field does not carry over into the next.
    auto enc = EncodeAnim({300, {{EncRot::kKeyed, f, keys}}, {}});
    c.spoil(enc.get());
    // Compares pointers, not text: true for the first case alone, the one expected to pass.
    EXPECT_EQ(XAnim_CheckKeyData(&enc->anim), c.name == cases[0].name) << c.name;
  }
  EncAnimSpec spec{20};
  spec.delta.present = true;
  spec.delta.transFrames = {0, 20};
  spec.delta.trans = {Vec3{0, 0, 0}, Vec3{1, 0, 0}};
  auto enc = EncodeAnim(spec);
  EXPECT_TRUE(XAnim_CheckKeyData(&enc->anim));
  // The root motion tables still end at frame 20, so they no longer reach the last frame.
  enc->anim.numFrames = 21;
  EXPECT_FALSE(XAnim_CheckKeyData(&enc->anim));
}

}  // namespace
