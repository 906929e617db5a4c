/*
 * Keeps the 32x32x32 colour lookup volumes the renderer grades with: a pair per view slot for the
 * clut blends, and one that shifts colours for colour-blind players. Each update picks a source
 * table (the blend's scratch table or the identity), writes it into one volume of the slot's pair,
 * binds that volume as the clut code texture and flips the slot's index. The colour-blind volume
 * is rebuilt only when its key changes. All state sits in one static struct, and the volumes must
 * be made by the two init functions before updates or builds can reach the device.
 */
#include "render/resources/r_color_grading.h"

#include <cmath>
#include <cstring>

#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"
#include "render/frontend/r_scene.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"

namespace {

// A view's local client number is used directly as its slot, so there must be a slot for each
// client.
static_assert(R_CLUT_VIEW_SLOTS == GFX_MAX_LOCAL_CLIENTS);

struct ColorGradingGlobals {
  // Slot s owns volumes 2s and 2s+1.
  GfxImage frameLookups[R_CLUT_FRAME_LOOKUPS];
  uint8_t index[R_CLUT_VIEW_SLOTS];  // of each slot's pair, toggled after each use
  bool lookupsMade;
  // An image aligns to 4 bytes: placed after the flags its device pointers would sit off an
  // 8-byte boundary, where the leak checker does not look for them.
  alignas(8) GfxImage colorBlind;
  bool colorBlindMade;
  // The settings the filter was last built from; the no-key value makes the next build run.
  uint32_t colorBlindKey;
  // Null when the database has no well-formed identity; the built-in one then stands in.
  const Clut* identityAsset;
  uint8_t identityTexels[R_CLUT_BYTES];
  Clut identity;
  uint8_t upload[R_CLUT_BYTES];
};
ColorGradingGlobals s_grading;

// Red varies fastest, then green, then blue. Adding 15 before dividing by 31 rounds to nearest:
// step 1 gives 270 / 31 = 8, and step 31 gives exactly 255.
void R_FillIdentityTexels(uint8_t* t) {
  for (int b = 0; b < R_CLUT_SIZE3D; b++) {
    for (int g = 0; g < R_CLUT_SIZE3D; g++) {
      for (int r = 0; r < R_CLUT_SIZE3D; r++) {
        *t++ = static_cast<uint8_t>((r * 255 + 15) / 31);
        *t++ = static_cast<uint8_t>((g * 255 + 15) / 31);
        *t++ = static_cast<uint8_t>((b * 255 + 15) / 31);
        *t++ = 255;
      }
    }
  }
}

const Clut* R_BuiltinIdentity() {
  // The table pointer doubles as the built flag: it starts null in static storage, so the texels
  // are filled on the first call only.
  if (!s_grading.identity.table) {
    R_FillIdentityTexels(s_grading.identityTexels);
    s_grading.identity.dimensions[0] = s_grading.identity.dimensions[1] = s_grading.identity.dimensions[2] =
        R_CLUT_SIZE3D;
    s_grading.identity.table = s_grading.identityTexels;
    s_grading.identity.name = "clut_identity";
  }
  return &s_grading.identity;
}

// A volume made from its texels, once: the device's upload writes one slice at a time, and the
// pair a slot alternates between keeps the GPU's reads of the last frame apart from this write.
void R_MakeLookupVolume(GfxImage* image, const uint8_t* texels, const char* name) {
  const bool locked = R_HasDeviceMutex();
  if (locked) R_LockDevice();
  // A volume being remade gives up its old texture first, or that texture would leak.
  if (R_ImageTexture(image)) R_ReleaseTexture(image);
  const uint32_t row = R_CLUT_SIZE3D * 4;
  const GpuSubresourceData data = {texels, row, row * R_CLUT_SIZE3D};
  R_InitImage(image, R_CLUT_SIZE3D, R_CLUT_SIZE3D, R_CLUT_SIZE3D, 1,
              IMG_FLAG_IGNORE_PICMIP | IMG_FLAG_NOMIPMAPS | IMG_FLAG_MAP_3D, GPU_FORMAT_R8G8B8A8_UNORM, name, &data);
  if (locked) R_UnlockDevice();
}

// New texels into a made volume, mapped for a discarding write: nothing is released or made
// again. A volume the device cannot map is made anew.
void R_WriteLookupVolume(GfxImage* image, const uint8_t* texels, const char* name) {
  GpuTexture* texture = R_ImageTexture(image);
  const bool locked = R_HasDeviceMutex();
  if (locked) R_LockDevice();
  GpuMapped mapped;
  const bool written = texture && Gpu_MapTexture(texture, 0, GPU_MAP_WRITE_DISCARD, &mapped) && mapped.data;
  if (written) {
    const uint32_t row = R_CLUT_SIZE3D * 4;
    // The device may pad rows and slices, so rows are copied one by one at its pitches; a pitch of
    // 0 is taken as tightly packed, 128 bytes a row.
    const uint32_t rowPitch = mapped.rowPitch ? mapped.rowPitch : row;
    const uint32_t slicePitch = mapped.depthPitch ? mapped.depthPitch : rowPitch * R_CLUT_SIZE3D;
    for (uint32_t z = 0; z < R_CLUT_SIZE3D; z++) {
      for (uint32_t y = 0; y < R_CLUT_SIZE3D; y++) {
        memcpy(static_cast<uint8_t*>(mapped.data) + size_t{z} * slicePitch + size_t{y} * rowPitch,
               texels + (size_t{z} * R_CLUT_SIZE3D + y) * row, row);
      }
    }
    Gpu_UnmapTexture(texture, 0);
  }
  if (locked) R_UnlockDevice();
  // Called after the unlock, since it takes the device lock itself.
  if (!written) R_MakeLookupVolume(image, texels, name);
}

int R_ClampByte(float value) {
  const float v = std::floor(value * 255.0f + 0.5f);
  // Clamped while still a float, because converting an out-of-range float to int is undefined. 0.5
  // gives 128.
  return v < 0.0f ? 0 : v > 255.0f ? 255 : static_cast<int>(v);
}

int R_ViewSlot(const GfxViewInfo* view) {
  return view->localClient < static_cast<uint32_t>(R_CLUT_VIEW_SLOTS) ? static_cast<int>(view->localClient) : 0;
}

}  // namespace

// Accepts null. Copies and blends move R_CLUT_BYTES without checking again, so a table of another
// size must be stopped here.
bool R_IsClutWellFormed(const Clut* clut) {
  return clut && clut->table && clut->dimensions[0] == R_CLUT_SIZE3D && clut->dimensions[1] == R_CLUT_SIZE3D &&
         clut->dimensions[2] == R_CLUT_SIZE3D;
}

void R_InitColorGradingLookups() {
  R_ShutdownColorGradingLookups();
  const Clut* identity = R_GetIdentityClut();
  // Both volumes of each pair start as the identity, so a view that has never blended still reads
  // a neutral table.
  for (GfxImage& lookup : s_grading.frameLookups) R_MakeLookupVolume(&lookup, identity->table, "clut");
  memset(s_grading.index, 0, sizeof(s_grading.index));
  s_grading.lookupsMade = true;
}

void R_ShutdownColorGradingLookups() {
  if (!s_grading.lookupsMade) return;
  for (GfxImage& lookup : s_grading.frameLookups) R_ReleaseTexture(&lookup);
  s_grading.lookupsMade = false;
}

void R_InitColorBlindFilter() {
  R_ShutdownColorBlindFilter();
  R_MakeLookupVolume(&s_grading.colorBlind, R_BuiltinIdentity()->table, "<daltonize>");
  s_grading.colorBlindMade = true;
  // A build made while there was no volume still records its key. Without this reset, the build
  // below could match that key, return early and leave the identity in the volume.
  s_grading.colorBlindKey = R_COLOR_BLIND_NO_KEY;
  R_BuildColorBlindFilter(1, 0, 0.15f);
}

void R_ShutdownColorBlindFilter() {
  if (!s_grading.colorBlindMade) return;
  R_ReleaseTexture(&s_grading.colorBlind);
  s_grading.colorBlindMade = false;
  s_grading.colorBlindKey = R_COLOR_BLIND_NO_KEY;
}

void R_LoadIdentityClut() {
  const Clut* found = R_FindClut("clut_identity");
  s_grading.identityAsset = R_IsClutWellFormed(found) ? found : nullptr;
}

const Clut* R_GetIdentityClut() { return s_grading.identityAsset ? s_grading.identityAsset : R_BuiltinIdentity(); }

void R_CopyIdentityClut(Clut* destination) {
  const Clut* identity = R_GetIdentityClut();
  const uint64_t bytes = uint64_t{destination->dimensions[0]} * destination->dimensions[1] *
                         destination->dimensions[2] * 4;
  if (!destination->table || bytes != R_CLUT_BYTES) return;  // only a table of the identity's size
  memcpy(const_cast<uint8_t*>(destination->table), identity->table, R_CLUT_BYTES);
}

const Clut* R_FindClut(const char* name) {
  return static_cast<const Clut*>(DB_FindXAssetHeader(ASSET_TYPE_CLUT, name, 0));
}

// Exact copies at 0 and 1; a factor above 1 leaves the output untouched.
void R_BlendClutTexels(const uint8_t* from, const uint8_t* to, float f, uint8_t* out) {
  if (f <= 0.0f) {
    memcpy(out, from, R_CLUT_BYTES);
  } else if (f == 1.0f) {
    memcpy(out, to, R_CLUT_BYTES);
  } else if (f < 1.0f) {
    // Weights in 256ths that sum to 256, so equal inputs come out unchanged. With f = 0.25, w is
    // 64, and blending 100 toward 200 gives (19200 + 12800) >> 8 = 125.
    const uint32_t w = static_cast<uint32_t>(std::floor(f * 256.0f + 0.5f));
    for (uint32_t i = 0; i < R_CLUT_BYTES; i++) out[i] = static_cast<uint8_t>((from[i] * (256 - w) + to[i] * w) >> 8);
  }
}

void R_UpdateColorGrading(const GfxViewInfo* view, GfxCmdBufContext context) {
  const GfxColorGradingBlend& blend = view->colorGrading;
  if (!s_grading.lookupsMade) return;
  const int slot = R_ViewSlot(view);
  GfxImageResource** bound = &context.state->constants.textures[TEXTURE_SRC_CODE_CLUT];
  if (!blend.active) {
    // Nothing is uploaded; the composite reads the lookup the slot wrote last (the identity
    // until a blend ran), never an image of another kind.
    *bound = const_cast<GfxImageResource*>(
        R_GetImageResourceOfImage(&s_grading.frameLookups[(s_grading.index[slot] ^ 1) + 2 * slot]));
    return;
  }
  const Clut* source = R_GetIdentityClut();
  // Without a scratch table or a well-formed start the identity is uploaded; a malformed end only
  // makes the blend run toward the identity. The scratch table's size is not checked: it must hold
  // R_CLUT_BYTES.
  if (blend.scratch && blend.scratch->table && R_IsClutWellFormed(blend.from)) {
    const Clut* to = R_IsClutWellFormed(blend.to) ? blend.to : R_GetIdentityClut();
    R_BlendClutTexels(blend.from->table, to->table, blend.factor, const_cast<uint8_t*>(blend.scratch->table));
    source = blend.scratch;
  }
  GfxImage* lookup = &s_grading.frameLookups[s_grading.index[slot] + 2 * slot];
  R_WriteLookupVolume(lookup, source->table, "clut");
  *bound = const_cast<GfxImageResource*>(R_GetImageResourceOfImage(lookup));
  // Flipped only after the write and the bind, so index ^ 1 names the volume last written. Slot 1
  // with index 0 writes volume 2, and its next update writes volume 3.
  s_grading.index[slot] ^= 1;
}

const GfxImage* R_GetFrameColorLookup(int viewSlot, int which) {
  if (viewSlot < 0 || viewSlot >= R_CLUT_VIEW_SLOTS || which < 0 || which > 1) return nullptr;
  return &s_grading.frameLookups[which + 2 * viewSlot];
}

// The half of the pair the next update will write, not the one last bound.
int R_GetFrameColorLookupIndex(int viewSlot) {
  return viewSlot >= 0 && viewSlot < R_CLUT_VIEW_SLOTS ? s_grading.index[viewSlot] : 0;
}

// Converts to cone responses (LMS), replaces the one the mode lacks with an estimate from the
// other two, and spreads the lost difference over those two. Any other mode has no error to
// spread, so the colour returns nearly unchanged.
void R_ColorBlindTexel(int mode, float strength, float r, float g, float b, uint8_t* out) {
  const float lms[3] = {17.8824f * r + 43.5161f * g + 4.11935f * b, 3.45565f * r + 27.1554f * g + 3.86714f * b,
                        0.0299566f * r + 0.184309f * g + 1.46709f * b};
  float sim[3] = {lms[0], lms[1], lms[2]};
  static const float kCorrection[3][3][3] = {
      {{0, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}},
      {{1, 0.5f, 0}, {0, 0, 0}, {0, 0.5f, 1}},
      {{1, 0, 0.5f}, {0, 1, 0.5f}, {0, 0, 0}},
  };
  if (mode == 1) sim[0] = 2.02344f * lms[1] - 2.52581f * lms[2];
  if (mode == 2) sim[1] = 0.494207f * lms[0] + 1.24827f * lms[2];
  if (mode == 3) sim[2] = -0.395913f * lms[0] + 0.801109f * lms[1];
  const float error[3] = {lms[0] - sim[0], lms[1] - sim[1], lms[2] - sim[2]};
  float fixed[3];
  for (int i = 0; i < 3; i++) {
    float c = 0.0f;
    if (mode >= 1 && mode <= 3) {
      // Only the missing cone has an error, so in mode 1 the second and third responses each gain
      // half of it, scaled by strength, and the first gains nothing.
      for (int j = 0; j < 3; j++) c += kCorrection[mode - 1][i][j] * error[j];
    }
    fixed[i] = lms[i] + strength * c;
  }
  // The inverse of the first matrix; results outside 0 to 1 are clamped when turned into bytes.
  const float rgb[3] = {0.08094445f * fixed[0] - 0.13050441f * fixed[1] + 0.116721064f * fixed[2],
                        -0.010248533f * fixed[0] + 0.05401933f * fixed[1] - 0.11361471f * fixed[2],
                        -0.00036529693f * fixed[0] - 0.0041216146f * fixed[1] + 0.6935114f * fixed[2]};
  for (int i = 0; i < 3; i++) out[i] = static_cast<uint8_t>(R_ClampByte(rgb[i]));
  out[3] = 255;
}

bool R_BuildColorBlindFilter(int mode, int variant, float strength) {
  // Strength counts in whole 255ths: 0.15 becomes 38, and with mode 1 and variant 0 the key is
  // 609. A smaller change in strength can keep the key and skip the rebuild.
  const uint32_t key = static_cast<uint32_t>(static_cast<int>(strength * 255.0f) * 16 + mode + variant);
  if (key == s_grading.colorBlindKey) return false;
  s_grading.colorBlindKey = key;
  // The last texel is 31/32, not 1.
  uint8_t* t = s_grading.upload;
  for (int b = 0; b < R_CLUT_SIZE3D; b++) {
    for (int g = 0; g < R_CLUT_SIZE3D; g++) {
      for (int r = 0; r < R_CLUT_SIZE3D; r++, t += 4) {
        R_ColorBlindTexel(mode, strength, r * 0.03125f, g * 0.03125f, b * 0.03125f, t);
      }
    }
  }
  if (s_grading.colorBlindMade) R_WriteLookupVolume(&s_grading.colorBlind, s_grading.upload, "<daltonize>");
  return true;
}

const GfxImage* R_GetColorBlindFilterImage() { return s_grading.colorBlindMade ? &s_grading.colorBlind : nullptr; }
uint32_t R_GetColorBlindFilterKey() { return s_grading.colorBlindKey; }
