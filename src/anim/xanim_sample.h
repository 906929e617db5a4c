#pragma once
// Sampling of an animation's stored tracks: every bone track weighted into a blend layer (at the
// last key or at a time fraction), the root motion and the blend-shape weight curves.
//
// The streams of the record are consumed front to back in track order: indices8 (bytes),
// indices16, ranges (f32), keys16, keys8 and, in a large animation (256 frames or more), the
// big frame tables; the stored stream of 4-byte elements (data104) is not read here.

#include <cstdint>

#include "anim/dobj_skel.h"
#include "anim/xanim_types.h"

// One bone of a blend layer: weighted sums while a layer fills, a local pose after.
using XAnimPoseRecord = DObjAnimMat;
// The root motion of an animation (the record's three motion tracks).
using XAnimDeltaPart = XAnimMotionTracks;

constexpr float XANIM_KEY_SCALE = 3.051851e-5f;  // a stored rotation component, / 32767
constexpr int XANIM_COARSE_BLOCK = 256;           // keys per block of a large track's coarse table
constexpr int XANIM_COARSE_MIN_KEYS = 64;         // large tracks with this many keys have one

// True when the stored streams hold every track the counts name and every frame table runs
// from 0 to the last frame in increasing order: what sampling relies on.
bool XAnim_CheckKeyData(const XAnim* asset);

// Adds the last key (or constant) of every track whose instance bone is outside skipSet,
// times weight, into layer. boneIndexOfAnimBone: instance bone per animation bone (253: absent).
void XAnim_AddLastKeys(const XAnim* asset, const uint8_t* boneIndexOfAnimBone, int numMappedBones,
                       XAnimPoseRecord* layer, float weight, const uint32_t* skipSet);
// The same at a time fraction below 1, searching and interpolating keys.
void XAnim_AddKeysAtTime(const XAnim* asset, const uint8_t* boneIndexOfAnimBone, int numMappedBones, float time,
                         float weight, XAnimPoseRecord* layer, const uint32_t* skipSet);

// Root motion at a time fraction, the rotation in key units (32767 = 1) and not normalised,
// the translation's fourth component 0.
void XAnim_GetDeltaQuat(const XAnim* asset, float time, float* quat, float* trans);
void XAnim_GetDeltaQuat2D(const XAnim* asset, float time, float* quat2D, float* trans);
void XAnim_GetDeltaTransAtEnd(const XAnimDeltaPart* deltaPart, float* trans);
// In key units: out = key0 + (key1 - key0) x f per component.
void XAnim_LerpQuatKeys(const float* key0, const float* key1, float f, float* out);

// Adds each curve's value at time, x 2 x fraction, to weights[channelOfCurve[curve]];
// numChannels curves of the map are used (the rest are skipped).
void XAnim_AddBlendShapeCurves(float time, float fraction, const XAnim* asset, const uint16_t* channelOfCurve,
                               int numChannels, float* weights);
// The number of interior curve keys of all curves (the length of curveFrames).
uint32_t XAnim_GetTotalCurveKeys(const XAnim* asset);
// The scale of a curve's scale code.
float XAnim_DecodeCurveScale(uint8_t code);
