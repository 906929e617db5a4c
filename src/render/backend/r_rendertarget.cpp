/*
 * Makes, describes and releases the renderer's render targets, all kept in the static s_rt as two
 * tables: targets indexed by id, and images indexed by slot. R_CreateRenderTargets reads the video
 * configuration and fills both through small helpers, each making a texture and its views or
 * pointing at ones already made; R_CreateCachedShadowTargets adds the shadow caches. Many targets
 * share textures and views, so order counts: the scene and its depth come before the targets that
 * copy or borrow them. R_ReleaseRenderTargets has to run before a second creation, because the
 * helpers overwrite old entries without releasing them. R_EstimateRenderTargetMemory walks the
 * same feature flags and adds up sizes without making a texture.
 */
#include "render/backend/r_rendertarget.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_init.h"

// Indexed by render target id, so the strings have to stand in the order of the id enum. Every
// target string starts with the same 15-character prefix, which R_ImageName skips without testing
// for it. The last seven strings are suite names and belong to no target.
static const char* const s_renderTargetNames[] = {
    "R_RENDERTARGET_SAVED_SCREEN",
    "R_RENDERTARGET_FRAME_BUFFER",
    "R_RENDERTARGET_FRAME_BUFFER_NODEPTH",
    "R_RENDERTARGET_SCENE",
    "R_RENDERTARGET_SCENE_PINGPONG",
    "R_RENDERTARGET_RESOLVED_POST_SUN",
    "R_RENDERTARGET_RESOLVED_SCENE",
    "R_RENDERTARGET_FLOAT_Z",
    "R_RENDERTARGET_FLOAT_Z_COPY",
    "R_RENDERTARGET_PINGPONG_0",
    "R_RENDERTARGET_PINGPONG_1",
    "R_RENDERTARGET_LDR_SCENE_PINGPONG_0",
    "R_RENDERTARGET_LDR_SCENE_PINGPONG_1",
    "R_RENDERTARGET_SMAA_EDGES",
    "R_RENDERTARGET_SMAA_BLEND",
    "R_RENDERTARGET_SMAA_TEMPORAL_0",
    "R_RENDERTARGET_SMAA_TEMPORAL_1",
    "R_RENDERTARGET_SMAA_TEMPORAL_2",
    "R_RENDERTARGET_SMAA_TEMPORAL_3",
    "R_RENDERTARGET_SMAA_FILMIC_0",
    "R_RENDERTARGET_SMAA_FILMIC_1",
    "R_RENDERTARGET_SCENE_SPECULAR",
    "R_RENDERTARGET_SCENE_ALBEDO",
    "R_RENDERTARGET_POST_EFFECT_0",
    "R_RENDERTARGET_POST_EFFECT_1",
    "R_RENDERTARGET_SHADOWMAP_LARGE",
    "R_RENDERTARGET_SHADOWMAP_SMALL",
    "R_RENDERTARGET_TRANS_SHADOWMAP_LARGE",
    "R_RENDERTARGET_TRANS_SHADOWMAP_SMALL",
    "R_RENDERTARGET_MDAO",
    "R_RENDERTARGET_MDAO_FLOATZ_SCALED",
    "R_RENDERTARGET_SSAO",
    "R_RENDERTARGET_SSAO_MIP1",
    "R_RENDERTARGET_SSAO_MIP2",
    "R_RENDERTARGET_SSAO_MIP3",
    "R_RENDERTARGET_SSAO_MIP4",
    "R_RENDERTARGET_SSAO_MIP5",
    "R_RENDERTARGET_SSAO_BLURRED",
    "R_RENDERTARGET_SSAO_BLURRED_MIP1",
    "R_RENDERTARGET_SSAO_BLURRED_MIP2",
    "R_RENDERTARGET_SSAO_BLURRED_MIP3",
    "R_RENDERTARGET_SSAO_BLURRED_MIP4",
    "R_RENDERTARGET_SSAO_BLURRED_MIP5",
    "R_RENDERTARGET_SSAO_FLOATZ_MIP1",
    "R_RENDERTARGET_SSAO_FLOATZ_MIP2",
    "R_RENDERTARGET_SSAO_FLOATZ_MIP3",
    "R_RENDERTARGET_SSAO_FLOATZ_MIP4",
    "R_RENDERTARGET_SSAO_FLOATZ_MIP5",
    "R_RENDERTARGET_SSAO_BLURRED_W1H0",
    "R_RENDERTARGET_SSAO_BLURRED_W2H0",
    "R_RENDERTARGET_SSAO_BLURRED_W3H0",
    "R_RENDERTARGET_HDR_POSTFX_0",
    "R_RENDERTARGET_HDR_POSTFX_1",
    "R_RENDERTARGET_HDR_PINGPONG",
    "R_RENDERTARGET_DEPTH_BLUR_0",
    "R_RENDERTARGET_DEPTH_BLUR_1",
    "R_RENDERTARGET_BLUR_DISTORTION_MIPMAP",
    "R_RENDERTARGET_BLUR_DISTORTION_MIP0",
    "R_RENDERTARGET_BLUR_DISTORTION_MIP1",
    "R_RENDERTARGET_BLUR_DISTORTION_MIP2",
    "R_RENDERTARGET_BLUR_DISTORTION_MIP3",
    "R_RENDERTARGET_BLUR_DISTORTION_MIP4",
    "R_RENDERTARGET_BLUR_DISTORTION_MIP5",
    "R_RENDERTARGET_SCENE_VELOCITY",
    "R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY",
    "R_RENDERTARGET_SCENE_VELOCITY_TILE0_PINGPONG",
    "R_RENDERTARGET_SCENE_VELOCITY_TILE0",
    "R_RENDERTARGET_SCENE_VELOCITY_TILE1",
    "R_RENDERTARGET_DOF_FLOATZ",
    "R_RENDERTARGET_DOF_HALF_PREPASS",
    "R_RENDERTARGET_DOF_HALF_COLOR_PINGPONG",
    "R_RENDERTARGET_DOF_HALF_ALPHA_PINGPONG",
    "R_RENDERTARGET_DOF_HALF_COLOR",
    "R_RENDERTARGET_DOF_HALF_ALPHA",
    "R_RENDERTARGET_DOF_TILE0_PINGPONG",
    "R_RENDERTARGET_DOF_TILE0_PINGPONG_HALF",
    "R_RENDERTARGET_DOF_TILE0",
    "R_RENDERTARGET_DOF_TILE1",
    "R_RENDERTARGET_SCENE_NODEPTH",
    "R_RENDERTARGET_SCENE_PINGPONG_NODEPTH",
    "R_RENDERTARGET_UI3D",
    "R_RENDERTARGET_UI3D_PING_PONG",
    "R_RENDERTARGET_SCENE_MIPMAP",
    "R_RENDERTARGET_SCENE_MIP1",
    "R_RENDERTARGET_SCENE_MIP2",
    "R_RENDERTARGET_SCENE_MIP3",
    "R_RENDERTARGET_SCENE_MIP4",
    "R_RENDERTARGET_SCENE_MIP5",
    "R_RENDERTARGET_SCENE_MIP6",
    "R_RENDERTARGET_SCENE_MIP7",
    "R_RENDERTARGET_SCENE_MIP8",
    "R_RENDERTARGET_SCENE_MIP1_PINGPONG",
    "R_RENDERTARGET_SCENE_MIP2_PINGPONG",
    "R_RENDERTARGET_SCENE_MIP3_PINGPONG",
    "R_RENDERTARGET_SCENE_MIP4_PINGPONG",
    "R_RENDERTARGET_SCENE_MIP5_PINGPONG",
    "R_RENDERTARGET_SCENE_MIP6_PINGPONG",
    "R_RENDERTARGET_SCENE_MIP7_PINGPONG",
    "R_RENDERTARGET_SCENE_MIP8_PINGPONG",
    "R_RENDERTARGET_VEIL_MIP1",
    "R_RENDERTARGET_VEIL_MIP2",
    "R_RENDERTARGET_VEIL_MIP3",
    "R_RENDERTARGET_VEIL_MIP4",
    "R_RENDERTARGET_VEIL_MIP5",
    "R_RENDERTARGET_VEIL_MIP6",
    "R_RENDERTARGET_VEIL_MIP7",
    "R_RENDERTARGET_VEIL_MIP8",
    "R_RENDERTARGET_SCENE_HIGHLIGHTDIR",
    "R_RENDERTARGET_SCENE_HIGHLIGHTDIR_SCALED",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_0",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_1",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_2",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_3",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_4",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_5",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_6",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_7",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_8",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_9",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_10",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_11",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_12",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_13",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_14",
    "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_15",
    "R_RENDERTARGET_CACHED_SPOT_0",
    "R_RENDERTARGET_CACHED_SPOT_1",
    "R_RENDERTARGET_CACHED_SPOT_2",
    "R_RENDERTARGET_CACHED_SPOT_3",
    "R_RENDERTARGET_CACHED_SPOT_4",
    "R_RENDERTARGET_CACHED_SPOT_5",
    "R_RENDERTARGET_CACHED_SPOT_6",
    "R_RENDERTARGET_CACHED_SPOT_7",
    "R_RENDERTARGET_CACHED_SPOT_8",
    "R_RENDERTARGET_CACHED_SPOT_9",
    "R_RENDERTARGET_CACHED_SPOT_10",
    "R_RENDERTARGET_CACHED_SPOT_11",
    "R_RENDERTARGET_CACHED_SPOT_12",
    "R_RENDERTARGET_CACHED_SPOT_13",
    "R_RENDERTARGET_CACHED_SPOT_14",
    "R_RENDERTARGET_CACHED_SPOT_15",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_0",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_1",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_2",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_3",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_4",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_5",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_6",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_7",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_8",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_9",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_10",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_11",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_12",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_13",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_14",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_15",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_16",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_17",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_18",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_19",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_20",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_21",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_22",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_23",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_24",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_25",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_26",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_27",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_28",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_29",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_30",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_31",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_32",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_33",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_34",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_35",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_36",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_37",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_38",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_39",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_40",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_41",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_42",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_43",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_44",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_45",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_46",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_47",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_48",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_49",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_50",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_51",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_52",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_53",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_54",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_55",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_56",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_57",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_58",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_59",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_60",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_61",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_62",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_63",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_64",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_65",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_66",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_67",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_68",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_69",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_70",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_71",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_72",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_73",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_74",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_75",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_76",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_77",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_78",
    "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_79",
    "R_RENDERTARGET_CACHED_SUN_0",
    "R_RENDERTARGET_CACHED_SUN_1",
    "R_RENDERTARGET_CACHED_SUN_2",
    "R_RENDERTARGET_CACHED_SUN_3",
    "R_RENDERTARGET_CACHED_SUN_4",
    "R_RENDERTARGET_CACHED_SUN_5",
    "R_RENDERTARGET_CACHED_SUN_6",
    "R_RENDERTARGET_CACHED_SUN_7",
    "R_RENDERTARGET_CACHED_SUN_8",
    "R_RENDERTARGET_CACHED_SUN_9",
    "R_RENDERTARGET_CACHED_SUN_10",
    "R_RENDERTARGET_CACHED_SUN_11",
    "R_RENDERTARGET_CACHED_SUN_12",
    "R_RENDERTARGET_CACHED_SUN_13",
    "R_RENDERTARGET_CACHED_SUN_14",
    "R_RENDERTARGET_CACHED_SUN_15",
    "R_RENDERTARGET_CACHED_SUN_16",
    "R_RENDERTARGET_CACHED_SUN_17",
    "R_RENDERTARGET_CACHED_SUN_18",
    "R_RENDERTARGET_CACHED_SUN_19",
    "R_RENDERTARGET_CACHED_SUN_20",
    "R_RENDERTARGET_CACHED_SUN_21",
    "R_RENDERTARGET_CACHED_SUN_22",
    "R_RENDERTARGET_CACHED_SUN_23",
    "R_RENDERTARGET_CACHED_SUN_24",
    "R_RENDERTARGET_CACHED_SUN_25",
    "R_RENDERTARGET_CACHED_SUN_26",
    "R_RENDERTARGET_CACHED_SUN_27",
    "R_RENDERTARGET_CACHED_SUN_28",
    "R_RENDERTARGET_CACHED_SUN_29",
    "R_RENDERTARGET_CACHED_SUN_30",
    "R_RENDERTARGET_CACHED_SUN_31",
    "R_RENDERTARGET_CACHED_SUN_32",
    "R_RENDERTARGET_CACHED_SUN_33",
    "R_RENDERTARGET_CACHED_SUN_34",
    "R_RENDERTARGET_CACHED_SUN_35",
    "R_RENDERTARGET_CACHED_SUN_36",
    "R_RENDERTARGET_CACHED_SUN_37",
    "R_RENDERTARGET_CACHED_SUN_38",
    "R_RENDERTARGET_CACHED_SUN_39",
    "R_RENDERTARGET_CACHED_SUN_40",
    "R_RENDERTARGET_CACHED_SUN_41",
    "R_RENDERTARGET_CACHED_SUN_42",
    "R_RENDERTARGET_CACHED_SUN_43",
    "R_RENDERTARGET_CACHED_SUN_44",
    "R_RENDERTARGET_CACHED_SUN_45",
    "R_RENDERTARGET_CACHED_SUN_46",
    "R_RENDERTARGET_CACHED_SUN_47",
    "R_RENDERTARGET_CACHED_SUN_48",
    "R_RENDERTARGET_CACHED_SUN_49",
    "R_RENDERTARGET_CACHED_SUN_50",
    "R_RENDERTARGET_CACHED_SUN_51",
    "R_RENDERTARGET_CACHED_SUN_52",
    "R_RENDERTARGET_CACHED_SUN_53",
    "R_RENDERTARGET_CACHED_SUN_54",
    "R_RENDERTARGET_CACHED_SUN_55",
    "R_RENDERTARGET_CACHED_SUN_56",
    "R_RENDERTARGET_CACHED_SUN_57",
    "R_RENDERTARGET_CACHED_SUN_58",
    "R_RENDERTARGET_CACHED_SUN_59",
    "R_RENDERTARGET_CACHED_SUN_60",
    "R_RENDERTARGET_CACHED_SUN_61",
    "R_RENDERTARGET_CACHED_SUN_62",
    "R_RENDERTARGET_CACHED_SUN_63",
    "R_RENDERTARGET_CACHED_SUN_64",
    "R_RENDERTARGET_CACHED_SUN_65",
    "R_RENDERTARGET_CACHED_SUN_66",
    "R_RENDERTARGET_CACHED_SUN_67",
    "R_RENDERTARGET_CACHED_SUN_68",
    "R_RENDERTARGET_CACHED_SUN_69",
    "R_RENDERTARGET_CACHED_SUN_70",
    "R_RENDERTARGET_CACHED_SUN_71",
    "R_RENDERTARGET_CACHED_SUN_72",
    "R_RENDERTARGET_CACHED_SUN_73",
    "R_RENDERTARGET_CACHED_SUN_74",
    "R_RENDERTARGET_CACHED_SUN_75",
    "R_RENDERTARGET_CACHED_SUN_76",
    "R_RENDERTARGET_CACHED_SUN_77",
    "R_RENDERTARGET_CACHED_SUN_78",
    "R_RENDERTARGET_CACHED_SUN_79",
    "R_RENDERTARGET_DEPTH_HACK_DOF",
    "R_RENDERTARGET_SUITE_GENERIC",
    "R_RENDERTARGET_SUITE_LIT",
    "R_RENDERTARGET_SUITE_POST_OPAQUE",
    "R_RENDERTARGET_SUITE_MOTIONBLUR",
    "R_RENDERTARGET_SUITE_SSS",
    "R_RENDERTARGET_SUITE_ZPREPASS",
    "R_RENDERTARGET_SUITE_DOF"
};
// Checks the number of strings only, not their order. A new target id needs its string at the same
// position, and a new suite needs the 7 raised as well.
static_assert(sizeof(s_renderTargetNames) / sizeof(s_renderTargetNames[0]) == R_RENDERTARGET_COUNT + 7);

// Static storage, so before the first creation all entries are zero: no images, no views, format 0
// and false flags. The getters hand out pointers into these arrays; the addresses stay valid for
// the whole run, but creation and release rewrite what they point at.
static struct {
  // One entry for each id. Several entries may hold the same view pointers, since R_Copy
  // duplicates whole entries and paired targets borrow a depth view.
  GfxRenderTarget targets[R_RENDERTARGET_COUNT];
  uint32_t sceneMipCount;
  // Slots are numbered apart from target ids: the scene is in slot 16, for example. Only the
  // cached shadow maps derive the slot from the id.
  GfxImageResource images[R_IMAGE_SLOT_COUNT];
  bool ownsTexture[R_IMAGE_SLOT_COUNT];  // a mip view's image shares its parent's
  // Storage for the lower-case names built by R_ImageName; an image's name points in here, so a
  // slot's name lasts until the slot is named again.
  char imageNames[R_IMAGE_SLOT_COUNT][40];
  GpuView* sharedDepth;  // remembered only: the targets paired with it hold it
  // The texture under sharedDepth. No slot owns it, so R_ReleaseRenderTargets releases it on its
  // own.
  GpuTexture* sceneDepthTexture;
  // Set through R_SetRenderTargetsReduced and read by R_CreateRenderTargets alone; releasing the
  // targets leaves it as it is.
  bool reduced;
  // True from the moment the saved screen's texture is made until R_MarkSavedScreenCaptured
  // reports that a picture has been put in it.
  bool savedScreenUndefined;
  bool spotCache, sunCache;
} s_rt;

// The suites' names follow the targets' in one table.
const char* R_GetRenderTargetName(uint32_t id) {
  // Suite names sit behind the target names, so the bound is the target count and not the table's
  // length; an id past the targets gives null instead of a suite's name.
  return id < R_RENDERTARGET_COUNT ? s_renderTargetNames[id] : nullptr;
}

const char* R_GetRenderTargetSuiteName(uint32_t suite) {
  // The table's length less the target count, which the assertion above pins to 7. Suite 0 is the
  // first string after the targets, suite 6 the last, and suite 7 gives null.
  constexpr uint32_t kNamedSuites = sizeof(s_renderTargetNames) / sizeof(s_renderTargetNames[0]) - R_RENDERTARGET_COUNT;
  return suite < kNamedSuites ? s_renderTargetNames[R_RENDERTARGET_COUNT + suite] : nullptr;
}

const GfxRenderTarget* R_GetRenderTarget(GfxRenderTargetId id) {
  // Null only for an id out of range. A target that was left out or not made yet still gives a
  // pointer, to an entry whose image and views are null, so callers have to test the view they
  // need.
  return id < R_RENDERTARGET_COUNT ? &s_rt.targets[id] : nullptr;
}

void R_GetRenderTargetSize(GfxRenderTargetId id, uint16_t* width, uint16_t* height) {
  // Both outputs are written in every case, with 0 for an id out of range, so neither pointer may
  // be null. A target that was not made reports 0 by 0 too.
  const GfxRenderTarget* target = R_GetRenderTarget(id);
  *width = target ? target->width : 0;
  *height = target ? target->height : 0;
}

bool R_IsRenderTargetFloatFormat(GfxRenderTargetId id) {
  const GfxRenderTarget* target = R_GetRenderTarget(id);
  if (!target) return false;
  // Only these three colour formats count. R32_FLOAT is not among them, so FLOAT_Z answers false.
  return target->format == R_FORMAT_R16G16B16A16_FLOAT || target->format == R_FORMAT_R11G11B10_FLOAT ||
         target->format == R_FORMAT_R16_FLOAT;
}

// How many SCENE_MIP views exist after a creation, at most 8. The memory estimate sets this as
// well, and a release puts it back to 0.
uint32_t R_GetSceneMipCount() { return s_rt.sceneMipCount; }

uint32_t R_GetDepthStencilFormat() {
  // Both formats carry stencil. The shared depth buffer is made in this one, and the estimate
  // counts it in the same one.
  return Dvar_GetBool(r_isNvidia) ? R_FORMAT_D24_UNORM_S8_UINT : R_FORMAT_D32_FLOAT_S8X24_UINT;
}
uint32_t R_GetShadowDepthFormat() {
  // Differs from the depth-stencil choice only off NVIDIA, where shadow maps take plain 32-bit
  // depth with no stencil.
  return Dvar_GetBool(r_isNvidia) ? R_FORMAT_D24_UNORM_S8_UINT : R_FORMAT_D32_FLOAT;
}
uint32_t R_GetFloatZFormat() { return R_FORMAT_R32_FLOAT; }
uint32_t R_GetSceneColorFormat() { return R_FORMAT_R11G11B10_FLOAT; }

float R_GetRenderPixelAspect() {
  const GfxVidConfig* vid = R_GetVidConfig();
  // The shape of one rendered pixel when the picture is stretched to the display's aspect ratio.
  // At 1920 by 1080 and 16:9 it is 1080 * 1.778 / 1920 = 1, square; at 1440 by 1080 and 16:9 it is
  // 1.333, a pixel wider than tall. The render width must not be 0.
  return static_cast<float>(vid->renderHeight) * vid->aspectRatio / static_cast<float>(vid->renderWidth);
}

// Creation pass

// Feature-off bits of the published configuration.
constexpr uint32_t R_FEATURE_NO_SMAA = 0x2;
// A set bit leaves the feature's targets out, so a flags value of 0 makes all of them. Creation
// and estimate test the same bits and have to be changed together.
constexpr uint32_t R_FEATURE_NO_VELOCITY = 0x4;
constexpr uint32_t R_FEATURE_NO_SSAO = 0x8;
constexpr uint32_t R_FEATURE_NO_MDAO = 0x10;
constexpr uint32_t R_FEATURE_NO_DOF = 0x20;
constexpr uint32_t R_FEATURE_NO_HIGHLIGHT = 0x40;
constexpr uint32_t R_FEATURE_NO_SPECULAR = 0x80;
constexpr uint32_t R_FEATURE_NO_FLOAT_Z_COPY = 0x100;
constexpr uint32_t R_FEATURE_NO_SUN_CACHE = 0x200;
constexpr uint32_t R_FEATURE_NO_SPOT_CACHE = 0x400;

// Both slots read the scene's depth texture and own nothing. No render target id belongs to them,
// which is why R_ImageName names them by slot.
constexpr int R_SLOT_SCENE_DEPTH = 18;
constexpr int R_SLOT_SCENE_STENCIL = 19;
constexpr uint32_t R_SPOT_CACHE_MODE_HASH = 0xAA43BEFB;
constexpr uint32_t R_ANTI_ALIASING_HASH = 0x2CF72D9E;
enum { R_AA_SMAA_T2X = 3 };  // it and the two filmic modes after it keep 16-bit velocities
// The two modes that give the cached spot maps a depth format without stencil; other values get
// stencil, except on NVIDIA, where the mode makes no difference.
enum { R_SPOT_CACHE_DISABLED = 0, R_SPOT_CACHE_NO_STENCIL = 5 };
// Ids the vendor hint pass leaves alone.
constexpr uint32_t R_HINT_SKIP_FIRST = 91, R_HINT_SKIP_LAST = 282;

// A slot's image is named after its target ("$scene"), except where the name differs.
static const char* R_ImageName(int slot, GfxRenderTargetId id) {
  // These slots are settled before the id is looked at, so the depth slots may pass
  // R_RENDERTARGET_NONE. The two blurred names follow the halvings really made: slot 48 is W / 4
  // by H / 2, two halvings across and one down, and slot 49 is W / 8 by H / 4, three and two.
  switch (slot) {
    case 48: return "$ssao_blurred_w2h1";
    case 49: return "$ssao_blurred_w3h2";
    case R_SLOT_SCENE_DEPTH: return "$scene_depth";
    case R_SLOT_SCENE_STENCIL: return "$scene_stencil";
    default: break;
  }
  char* name = s_rt.imageNames[slot];
  // Skips the common prefix, so R_RENDERTARGET_FLOAT_Z becomes "$float_z". An id out of range
  // gives "$image".
  const char* target = id < R_RENDERTARGET_COUNT ? s_renderTargetNames[id] + strlen("R_RENDERTARGET_") : "image";
  size_t n = 0;
  name[n++] = '$';
  // The bound keeps one byte for the terminator: of the 40, one holds the dollar sign, at most 38
  // hold the name and the last holds the zero, so a longer name is cut short.
  for (; *target && n + 1 < sizeof(s_rt.imageNames[slot]); target++) {
    name[n++] = static_cast<char>(tolower(static_cast<unsigned char>(*target)));
  }
  name[n] = 0;
  return name;
}

// Shifted sizes can reach 0 on small screens: 16 >> 5 is 0 and becomes 1 here. Negative values
// become 1 too.
static uint32_t R_AtLeastOne(int32_t v) { return v < 1 ? 1u : static_cast<uint32_t>(v); }

// Null only for a zero size (a left-out tile target); any other failure is fatal, as an image
// that cannot be made is.
static GpuTexture* R_MakeTexture(const char* name, uint32_t width, uint32_t height, uint32_t format, uint32_t bind,
                                 uint32_t mips) {
  // Callers rely on null here: the slot then owns nothing and R_InitRenderTargetViews makes no
  // views, so the left-out target keeps its entry and size but cannot be bound.
  if (width == 0 || height == 0) return nullptr;
  GpuTextureDesc desc = {width, height, 1, mips, 1, static_cast<GpuFormat>(format), bind};
  GpuTexture* texture = Gpu_CreateTexture(&desc, nullptr);
  if (!texture) {
    // Gpu_CreateTexture reports failure only by returning null, so the code and the description
    // printed here are fixed ones and say nothing about the device's own reason.
    Com_Error(ERR_FATAL, "Create2DTexture( %s, %i, %i, %i, %i ) failed: %08x = %s", name, static_cast<int>(width),
              static_cast<int>(height), static_cast<int>(mips), static_cast<int>(format), 0x80004005u,
              R_ErrorDescription(-1));
  }
  return texture;
}

static uint32_t R_FullMipCount(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  // Halves the longer side down to 1 and counts the steps. 960 by 540 goes 960, 480, 240, 120, 60,
  // 30, 15, 7, 3, 1, which makes 10 levels; 256 by 256 makes 9.
  for (uint32_t size = width > height ? width : height; size > 1; size >>= 1) levels++;
  return levels;
}

// Makes a target with a texture of its own and ties the two table entries together. Whatever the
// slot and the id held before is overwritten, not released, so both have to be empty. Width and
// height go to the texture in full but are recorded in 16 bits.
void R_InitRenderTarget(int imageSlot, uint32_t width, uint32_t height, uint32_t format, GfxRenderTargetClass kind,
                        GfxRenderTargetId id) {
  GfxRenderTarget* target = &s_rt.targets[id];
  GfxImageResource* image = &s_rt.images[imageSlot];
  *image = {};
  // The fields are filled from here on because the entry was just zeroed; views not set later
  // therefore stay null, which the release pass and the hint pass test for.
  image->slot = static_cast<uint16_t>(imageSlot);
  image->name = R_ImageName(imageSlot, id);
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  image->depth = 1;
  const bool depth = kind == R_TARGET_CLASS_DEPTH;
  // All classes but depth allow unordered access on the texture, though only MDAO gets a view for
  // it. Both kinds can be read by shaders, which the shader view made below needs.
  const uint32_t bind = depth ? GPU_TEXTURE_DEPTH_STENCIL | GPU_TEXTURE_SHADER_RESOURCE
                              : GPU_TEXTURE_RENDER_TARGET | GPU_TEXTURE_UNORDERED_ACCESS | GPU_TEXTURE_SHADER_RESOURCE;
  // Only a mip chain gets more than one level; R_InitRenderTargetMipView then opens single levels
  // of it as targets.
  const uint32_t mips = kind == R_TARGET_CLASS_MIP_CHAIN ? R_FullMipCount(width, height) : 1;
  image->texture = R_MakeTexture(image->name, width, height, format, bind, mips);
  // The slot that made a texture is the one that releases it. A zero-sized target has no texture
  // and owns none.
  s_rt.ownsTexture[imageSlot] = image->texture != nullptr;
  *target = {};
  // Points into the static image table, so copies of this target made by R_Copy lead to the same
  // image.
  target->image = image;
  target->width = static_cast<uint16_t>(width);
  target->height = static_cast<uint16_t>(height);
  // Marks a target that is not a mip level of another one; R_InitRenderTargetMipView stores the
  // parent's id here instead.
  target->parentId = R_RENDERTARGET_NONE;
  target->format = format;
  R_InitRenderTargetViews(image, target, kind);
}

// The image's shader view and the target's views of a class.
void R_InitRenderTargetViews(GfxImageResource* image, GfxRenderTarget* target, GfxRenderTargetClass kind) {
  // A target of zero size keeps all its views null.
  if (!image->texture) return;
  const GpuFormat f = static_cast<GpuFormat>(target->format);
  image->shaderView = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, image->texture, f);
  // Depth targets return early and never get a colour view, which also keeps them out of the hint
  // pass. They get two depth views: the second goes to the translucent shadow targets, and the
  // cached shadow maps give theirs back.
  if (kind == R_TARGET_CLASS_DEPTH) {
    target->depthView = Gpu_CreateTextureView(GPU_VIEW_DEPTH_STENCIL, image->texture, f);
    target->readOnlyDepthView = Gpu_CreateTextureView(GPU_VIEW_DEPTH_STENCIL, image->texture, f);
    return;
  }
  target->colorView = Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, image->texture, f);
  // The second colour view looks at the same texture through the sRGB form of the format, so a
  // pass can pick either one without a copy.
  if (kind == R_TARGET_CLASS_COLOR_SRGB) {
    target->srgbColorView = Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, image->texture, Gpu_SrgbFormat(f));
  }
}

// Makes one level of an existing chain look like a target of its own. The parent must have been
// initialised first, since its texture and size are read here; without a parent image the entry
// gets size 0 and no views.
void R_InitRenderTargetMipView(int imageSlot, GfxRenderTargetId id, GfxRenderTargetId parentId, uint32_t format,
                               uint32_t level) {
  const GfxImageResource* parent = s_rt.targets[parentId].image;
  GfxImageResource* image = &s_rt.images[imageSlot];
  GfxRenderTarget* target = &s_rt.targets[id];
  *image = {};
  image->slot = static_cast<uint16_t>(imageSlot);
  image->name = R_ImageName(imageSlot, id);
  image->texture = parent ? parent->texture : nullptr;
  // The texture belongs to the parent's slot. Claiming it here would release it once for every
  // level.
  s_rt.ownsTexture[imageSlot] = false;
  // Not raised to 1, so a level past the end of a side gives 0. The callers keep within range: the
  // scene loop stops before a zero side, and the 256-wide distortion chain goes no deeper than
  // level 5, which is 8 wide.
  image->width = parent ? static_cast<uint16_t>(parent->width >> level) : 0;
  image->height = parent ? static_cast<uint16_t>(parent->height >> level) : 0;
  image->depth = 1;
  const GpuFormat f = static_cast<GpuFormat>(format);
  // Both views cover this single level, so a pass can read one level of the chain while it draws
  // into the next.
  if (image->texture) image->shaderView = Gpu_CreateTextureMipView(GPU_VIEW_SHADER_RESOURCE, image->texture, f, level, 1);
  *target = {};
  target->image = image;
  if (image->texture) target->colorView = Gpu_CreateTextureMipView(GPU_VIEW_RENDER_TARGET, image->texture, f, level, 1);
  target->width = image->width;
  target->height = image->height;
  target->mipLevel = static_cast<uint16_t>(level);
  target->parentId = parentId;
  target->format = format;
}

void R_InitCachedShadowTarget(int imageSlot, uint32_t size, uint32_t format, GfxRenderTargetId id) {
  // Makes a square depth target in the ordinary way, including the second depth view, which is
  // then handed back.
  R_InitRenderTarget(imageSlot, size, size, format, R_TARGET_CLASS_DEPTH, id);
  // A cache is only drawn into: no read-only view.
  GfxRenderTarget* target = &s_rt.targets[id];
  if (target->readOnlyDepthView) Gpu_ReleaseView(target->readOnlyDepthView);
  // Without this the released view would still be in the table, and R_ReleaseRenderTargets would
  // release it again.
  target->readOnlyDepthView = nullptr;
}

// The shared depth buffer, made at the first pairing of a pass.
static GpuView* R_SharedDepth(uint32_t width, uint32_t height) {
  // Once made, the buffer is returned whatever size is asked for, so the first caller fixes the
  // size until the next release. R_CreateRenderTargets makes sure that this caller is the scene.
  if (s_rt.sharedDepth) return s_rt.sharedDepth;
  const GpuFormat format = static_cast<GpuFormat>(R_GetDepthStencilFormat());
  GpuTexture* texture =
      R_MakeTexture("$shared_depth", width, height, format, GPU_TEXTURE_DEPTH_STENCIL | GPU_TEXTURE_SHADER_RESOURCE, 1);
  s_rt.sharedDepth = texture ? Gpu_CreateTextureView(GPU_VIEW_DEPTH_STENCIL, texture, format) : nullptr;
  // Kept so that the depth and stencil read images can open shader views on it, and so that the
  // release pass can find it.
  s_rt.sceneDepthTexture = texture;
  return s_rt.sharedDepth;
}

static void R_Copy(GfxRenderTargetId to, GfxRenderTargetId from, bool withDepth) {
  // Copies the whole entry, so both ids share one image and the same views; no new view is made.
  // It is a snapshot: a view given to the source afterwards does not reach the copy. The release
  // pass copes with the doubles by releasing each view pointer once.
  s_rt.targets[to] = s_rt.targets[from];
  if (!withDepth) s_rt.targets[to].depthView = nullptr;
}

static void R_Colour(int slot, GfxRenderTargetId id, int32_t w, int32_t h, uint32_t format,
                     GfxRenderTargetClass kind = R_TARGET_CLASS_COLOR, bool clamp = true) {
  // With clamp, a side below 1 becomes 1 and the target exists at any screen size. Without it, a
  // negative side becomes 0 and a zero side leaves the texture out, as for the tile targets: at W
  // = 16, W / 20 is 0 and no texture is made.
  R_InitRenderTarget(slot, clamp ? R_AtLeastOne(w) : (w < 0 ? 0u : static_cast<uint32_t>(w)),
                     clamp ? R_AtLeastOne(h) : (h < 0 ? 0u : static_cast<uint32_t>(h)), format, kind, id);
}

static void R_PairSharedDepth(GfxRenderTargetId id, uint32_t w, uint32_t h) {
  // Replaces the target's depth view with the common one, so passes that draw into different
  // colour targets test against the same depth. The target only borrows it.
  s_rt.targets[id].depthView = R_SharedDepth(w, h);
}

// Makes one texture with a full mip chain at half the scene's size and opens up to eight of its
// levels as targets. From the second level on, each also gets a separate veil and pingpong
// texture; the MIP1 veil and pingpong are not made.
static void R_CreateSceneMipTargets(int32_t W, int32_t H) {
  R_Colour(91, R_RENDERTARGET_SCENE_MIPMAP, W >> 1, H >> 1, R_FORMAT_R11G11B10_FLOAT, R_TARGET_CLASS_MIP_CHAIN);
  uint32_t count = 0;
  for (uint32_t i = 0; i < 8; i++) {
    // Level i of the chain is the scene halved i + 1 times, because the chain starts at half size.
    // At 1920 by 1080, i = 0 gives 960 by 540 and i = 7 gives 7 by 4.
    const uint16_t w = static_cast<uint16_t>(W >> (i + 1));
    const uint16_t h = static_cast<uint16_t>(H >> (i + 1));
    // Stops at the first level with a zero side. With H = 100, i = 5 still gives 1 and i = 6 gives
    // 0, so six levels are made.
    if (w == 0 || h == 0) break;
    R_InitRenderTargetMipView(92 + static_cast<int>(i), static_cast<GfxRenderTargetId>(R_RENDERTARGET_SCENE_MIP1 + i),
                              R_RENDERTARGET_SCENE_MIPMAP, R_FORMAT_R11G11B10_FLOAT, i);
    // In this loop count equals i, so i = 1 fills VEIL_MIP2 in slot 109 and SCENE_MIP2_PINGPONG in
    // slot 101. The pingpong has half the level's height, but at least 1.
    if (count != 0) {
      R_Colour(108 + static_cast<int>(count), static_cast<GfxRenderTargetId>(R_RENDERTARGET_VEIL_MIP1 + count), w, h,
               R_FORMAT_R11G11B10_FLOAT);
      R_Colour(100 + static_cast<int>(count), static_cast<GfxRenderTargetId>(R_RENDERTARGET_SCENE_MIP1_PINGPONG + count),
               w, h / 2 > 1 ? h / 2 : 1, R_FORMAT_R11G11B10_FLOAT);
    }
    count = i + 1;
  }
  s_rt.sceneMipCount = count;
}

// An image reading the scene's depth texture (its depth, or its stencil).
static void R_CreateDepthReadImage(int slot) {
  GfxImageResource* image = &s_rt.images[slot];
  *image = {};
  image->slot = static_cast<uint16_t>(slot);
  image->name = R_ImageName(slot, R_RENDERTARGET_NONE);
  image->texture = s_rt.sceneDepthTexture;
  image->width = s_rt.targets[R_RENDERTARGET_SCENE].width;
  image->height = s_rt.targets[R_RENDERTARGET_SCENE].height;
  image->depth = 1;
  s_rt.ownsTexture[slot] = false;
  if (image->texture) image->shaderView = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, image->texture, GPU_FORMAT_UNKNOWN);
}

static void R_CreateBlurDistortionTargets() {
  R_Colour(65, R_RENDERTARGET_BLUR_DISTORTION_MIPMAP, 256, 256, R_FORMAT_R11G11B10_FLOAT, R_TARGET_CLASS_MIP_CHAIN);
  // Opens six of the chain's nine levels, from 256 down to 8 pixels wide, in slots 66 to 71. The
  // MIP ids must follow one another in the enum, as they are reached by adding i.
  for (uint32_t i = 0; i <= 5; i++) {
    R_InitRenderTargetMipView(66 + static_cast<int>(i), static_cast<GfxRenderTargetId>(R_RENDERTARGET_BLUR_DISTORTION_MIP0 + i),
                              R_RENDERTARGET_BLUR_DISTORTION_MIPMAP, R_FORMAT_R11G11B10_FLOAT, i);
  }
}

static void R_ApplyRenderTargetHints() {
  for (uint32_t id = 0; id < R_RENDERTARGET_COUNT; id++) {
    // By the order of the name table this range runs from SCENE_MIP1_PINGPONG to CACHED_SUN_61. An
    // id added to the enum before it shifts which targets are skipped, so the two limits have to
    // move along.
    if (id >= R_HINT_SKIP_FIRST && id <= R_HINT_SKIP_LAST) continue;
    const GfxRenderTarget& t = s_rt.targets[id];
    // Depth targets fall out for want of a colour view and the frame buffer for want of an image.
    // Targets that share a texture, such as the scene and its copy without depth, hint it more
    // than once.
    if (t.colorView && t.image && t.image->texture) R_SetSliResourceHint(t.image->texture);
  }
}

// Only stores the wish: targets that exist stay as they are, and the next R_CreateRenderTargets
// acts on it.
void R_SetRenderTargetsReduced(bool reduced) { s_rt.reduced = reduced; }

// Makes the set of targets for the current video configuration. The tables must be empty, as at
// start or after R_ReleaseRenderTargets: entries are overwritten without release, and a shared
// depth buffer left over would keep its old size. The steps depend on each other, since copies,
// borrowed depth views and the depth read images need their sources first.
void R_CreateRenderTargets() {
  const GfxVidConfig* vid = R_GetVidConfig();
  // Signed copies, as the helpers take signed sizes and clamp them. W and H size most targets, Wo
  // and Ho only the depth-of-field tiles, and L and S the shadow maps.
  const int32_t W = static_cast<int32_t>(vid->renderWidth), H = static_cast<int32_t>(vid->renderHeight);
  const int32_t Wo = static_cast<int32_t>(vid->sceneWidth), Ho = static_cast<int32_t>(vid->sceneHeight);
  const uint32_t L = vid->sunShadowSize, S = vid->spotShadowSize;
  const uint32_t off = vid->featureFlags;
  const bool nvidia = Dvar_GetBool(r_isNvidia);
  const uint32_t Z = R_GetShadowDepthFormat();
  GfxRenderTarget* t = s_rt.targets;

  // 1. The back buffer's own format, and its sRGB variant.
  GfxWindowTarget* window = R_GetWindowTarget(0);
  // Without a window or a swap chain the frame buffer entry stays empty, with format 0, and the
  // rest of the creation goes on.
  if (GpuTexture* buffer = window && window->swapChain ? Gpu_GetSwapChainBuffer(window->swapChain, 0) : nullptr) {
    GfxRenderTarget* fb = &t[R_RENDERTARGET_FRAME_BUFFER];
    *fb = {};
    // The entry gets no image, and the buffer's texture is not remembered: it belongs to the swap
    // chain. Only the two views made here are released later.
    fb->colorView = Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, buffer, GPU_FORMAT_UNKNOWN);
    fb->srgbColorView = Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, buffer, Gpu_SrgbFormat(GPU_FORMAT_R8G8B8A8_UNORM));
    // The frame buffer has the display's size, while the scene and the targets derived from it
    // have the render size; the two may differ.
    fb->width = static_cast<uint16_t>(vid->displayWidth);
    fb->height = static_cast<uint16_t>(vid->displayHeight);
    fb->parentId = R_RENDERTARGET_NONE;
    fb->format = R_FORMAT_R8G8B8A8_UNORM;
  }
  // 2-3.
  R_Colour(16, R_RENDERTARGET_SCENE, W, H, R_FORMAT_R11G11B10_FLOAT, R_TARGET_CLASS_COLOR_SRGB);
  // The first pairing of the pass, so this call makes the shared depth buffer, with sides of at
  // least 1. Later pairings pass W and H unclamped without harm, because their sizes are no longer
  // looked at.
  R_PairSharedDepth(R_RENDERTARGET_SCENE, R_AtLeastOne(W), R_AtLeastOne(H));
  // Taken after the frame buffer was filled, and the scene's copy after its depth was paired. The
  // copies differ from their sources only in having no depth view, so a pass can draw into the
  // colour while no depth buffer is bound.
  R_Copy(R_RENDERTARGET_FRAME_BUFFER_NODEPTH, R_RENDERTARGET_FRAME_BUFFER, false);
  R_Copy(R_RENDERTARGET_SCENE_NODEPTH, R_RENDERTARGET_SCENE, false);
  // 4.
  const uint32_t BB = t[R_RENDERTARGET_FRAME_BUFFER].format ? t[R_RENDERTARGET_FRAME_BUFFER].format : R_FORMAT_R8G8B8A8_UNORM;
  // In the reduced set only the frame buffer, the scene, their copies without depth and the shared
  // depth buffer are made. Everything in this block then stays empty, the scene mips and the depth
  // read images included.
  if (!s_rt.reduced) {
    R_Colour(14, R_RENDERTARGET_RESOLVED_SCENE, W, H, R_FORMAT_R11G11B10_FLOAT, R_TARGET_CLASS_COLOR_SRGB);
    if (!(off & R_FEATURE_NO_VELOCITY)) {
      R_Colour(72, R_RENDERTARGET_SCENE_VELOCITY, W, H, GPU_FORMAT_R8G8_SNORM);
      R_PairSharedDepth(R_RENDERTARGET_SCENE_VELOCITY, W, H);
      R_Colour(73, R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY, W, H, GPU_FORMAT_R10G10B10A2_UNORM);
      R_PairSharedDepth(R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY, W, H);
      // The tile targets go without clamping. At 1920 by 1080 this one is 96 by 1080 and the next
      // two are 96 by 54; below 20 pixels of width the tiles get no texture.
      R_Colour(74, R_RENDERTARGET_SCENE_VELOCITY_TILE0_PINGPONG, W / 20, H, R_FORMAT_R8G8B8A8_UNORM,
               R_TARGET_CLASS_COLOR, false);
      R_Colour(75, R_RENDERTARGET_SCENE_VELOCITY_TILE0, W / 20, H / 20, R_FORMAT_R8G8B8A8_UNORM, R_TARGET_CLASS_COLOR,
               false);
      R_Colour(76, R_RENDERTARGET_SCENE_VELOCITY_TILE1, W / 20, H / 20, R_FORMAT_R8G8B8A8_UNORM, R_TARGET_CLASS_COLOR,
               false);
    }
    if (!(off & R_FEATURE_NO_DOF)) {
      R_Colour(77, R_RENDERTARGET_DOF_FLOATZ, W, H, R_FORMAT_R32_FLOAT);
      R_Colour(78, R_RENDERTARGET_DOF_HALF_PREPASS, W >> 1, H >> 1, R_FORMAT_R11G11B10_FLOAT);
      R_Colour(81, R_RENDERTARGET_DOF_HALF_COLOR, W >> 1, H >> 1, R_FORMAT_R11G11B10_FLOAT);
      R_Colour(79, R_RENDERTARGET_DOF_HALF_COLOR_PINGPONG, W >> 1, H >> 1, R_FORMAT_R11G11B10_FLOAT);
      R_Colour(82, R_RENDERTARGET_DOF_HALF_ALPHA, W >> 1, H >> 1, GPU_FORMAT_R8_UNORM);
      R_Colour(80, R_RENDERTARGET_DOF_HALF_ALPHA_PINGPONG, W >> 1, H >> 1, GPU_FORMAT_R8_UNORM);
      // These tiles follow the scene size and not the render size, in 16-bit arithmetic and
      // without clamping. A 1920 by 1080 scene gives 120 by 1080, then 120 by 540, then twice 120
      // by 67.
      R_Colour(83, R_RENDERTARGET_DOF_TILE0_PINGPONG, static_cast<int16_t>(Wo / 16), static_cast<int16_t>(Ho),
               R_FORMAT_R16G16B16A16_FLOAT, R_TARGET_CLASS_COLOR, false);
      R_Colour(84, R_RENDERTARGET_DOF_TILE0_PINGPONG_HALF, static_cast<int16_t>(Wo / 16), static_cast<int16_t>(Ho / 2),
               R_FORMAT_R16G16B16A16_FLOAT, R_TARGET_CLASS_COLOR, false);
      R_Colour(85, R_RENDERTARGET_DOF_TILE0, static_cast<int16_t>(Wo / 16), static_cast<int16_t>(Ho / 16),
               R_FORMAT_R16G16B16A16_FLOAT, R_TARGET_CLASS_COLOR, false);
      R_Colour(86, R_RENDERTARGET_DOF_TILE1, static_cast<int16_t>(Wo / 16), static_cast<int16_t>(Ho / 16),
               R_FORMAT_R16G16B16A16_FLOAT, R_TARGET_CLASS_COLOR, false);
    }
    // 8. Shadow maps in 16-bit arithmetic.
    R_InitRenderTarget(0, L, static_cast<uint16_t>(3 * L), Z, R_TARGET_CLASS_DEPTH, R_RENDERTARGET_SHADOWMAP_LARGE);
    // The height is cut to 16 bits: S = 1024 gives 4096, but S = 16384 would give 65536, which
    // becomes 0 and makes no texture. The large map above holds three squares in height instead of
    // four, and wraps from L = 21846.
    R_InitRenderTarget(1, S, static_cast<uint16_t>(4 * S), Z, R_TARGET_CLASS_DEPTH, R_RENDERTARGET_SHADOWMAP_SMALL);
    // 9.
    R_CreateDepthReadImage(R_SLOT_SCENE_DEPTH);
    R_CreateDepthReadImage(R_SLOT_SCENE_STENCIL);
    // 10-12.
    R_Colour(4, R_RENDERTARGET_FLOAT_Z, W, H, R_FORMAT_R32_FLOAT, R_TARGET_CLASS_COLOR_SRGB);
    if (!(off & R_FEATURE_NO_FLOAT_Z_COPY)) {
      R_Colour(5, R_RENDERTARGET_FLOAT_Z_COPY, W, H, R_FORMAT_R32_FLOAT, R_TARGET_CLASS_COLOR_SRGB);
    }
    R_Copy(R_RENDERTARGET_DEPTH_HACK_DOF, R_RENDERTARGET_FLOAT_Z, false);
    // Depth goes in after the copy, which cleared it. The result draws into FLOAT_Z's texture
    // while testing against the scene's depth.
    t[R_RENDERTARGET_DEPTH_HACK_DOF].depthView = t[R_RENDERTARGET_SCENE].depthView;
    // A second id for the same texture and views: drawing into one changes the other.
    R_Copy(R_RENDERTARGET_RESOLVED_POST_SUN, R_RENDERTARGET_RESOLVED_SCENE, true);
    // 13-14.
    R_Colour(17, R_RENDERTARGET_SAVED_SCREEN, static_cast<int32_t>(vid->displayWidth),
             static_cast<int32_t>(vid->displayHeight), BB);
    // The new texture has no picture yet, and any earlier capture went with the old one.
    s_rt.savedScreenUndefined = true;
    R_Colour(2, R_RENDERTARGET_TRANS_SHADOWMAP_LARGE, static_cast<int32_t>(L), static_cast<uint16_t>(3 * L),
             GPU_FORMAT_A8_UNORM);
    // Borrowed from the large shadow map, which therefore has to be made first, so translucent
    // casters are drawn against the depth of the opaque ones. The small pair below works the same
    // way.
    t[R_RENDERTARGET_TRANS_SHADOWMAP_LARGE].depthView = t[R_RENDERTARGET_SHADOWMAP_LARGE].readOnlyDepthView;
    R_Colour(3, R_RENDERTARGET_TRANS_SHADOWMAP_SMALL, static_cast<int32_t>(S), static_cast<uint16_t>(4 * S),
             GPU_FORMAT_A8_UNORM);
    t[R_RENDERTARGET_TRANS_SHADOWMAP_SMALL].depthView = t[R_RENDERTARGET_SHADOWMAP_SMALL].readOnlyDepthView;
    // 15.
    if (!(off & R_FEATURE_NO_MDAO)) {
      R_Colour(27, R_RENDERTARGET_MDAO, W >> 1, H >> 1, GPU_FORMAT_R8_UNORM);
      GfxRenderTarget* mdao = &t[R_RENDERTARGET_MDAO];
      if (mdao->image && mdao->image->texture) {
        // The one target with an unordered access view, added by hand because no target class
        // makes one.
        mdao->unorderedView = Gpu_CreateTextureView(GPU_VIEW_UNORDERED_ACCESS, mdao->image->texture, GPU_FORMAT_R8_UNORM);
      }
      R_Colour(28, R_RENDERTARGET_MDAO_FLOATZ_SCALED, W >> 1, H >> 1, R_FORMAT_R32_FLOAT, R_TARGET_CLASS_COLOR_SRGB);
    }
    // 16.
    if (!(off & R_FEATURE_NO_SSAO)) {
      R_Colour(30, R_RENDERTARGET_SSAO, W, H, GPU_FORMAT_R8_UNORM);
      R_Colour(36, R_RENDERTARGET_SSAO_BLURRED, W, H, GPU_FORMAT_R8_UNORM);
      // Each level is a texture of its own, not a view into a chain, and is kept at 1 pixel or
      // more. For i = 1 to 5 the slots are 31 to 35, 37 to 41 and 42 to 46, and the ids must
      // follow one another in the enum.
      for (int i = 1; i <= 5; i++) {
        R_Colour(30 + i, static_cast<GfxRenderTargetId>(R_RENDERTARGET_SSAO + i), W >> i, H >> i, GPU_FORMAT_R8_UNORM);
        R_Colour(36 + i, static_cast<GfxRenderTargetId>(R_RENDERTARGET_SSAO_BLURRED + i), W >> i, H >> i,
                 GPU_FORMAT_R8_UNORM);
        R_Colour(41 + i, static_cast<GfxRenderTargetId>(R_RENDERTARGET_SSAO_FLOATZ_MIP1 + i - 1), W >> i, H >> i,
                 R_FORMAT_R32_FLOAT, R_TARGET_CLASS_COLOR_SRGB);
      }
      R_Colour(47, R_RENDERTARGET_SSAO_BLURRED_W1H0, W / 2, H, GPU_FORMAT_R8_UNORM);
      R_Colour(48, R_RENDERTARGET_SSAO_BLURRED_W2H0, W / 4, H / 2, GPU_FORMAT_R8_UNORM);
      R_Colour(49, R_RENDERTARGET_SSAO_BLURRED_W3H0, W / 8, H / 4, GPU_FORMAT_R8_UNORM);
    }
    // 17.
    if (!(off & R_FEATURE_NO_HIGHLIGHT)) {
      R_Colour(120, R_RENDERTARGET_SCENE_HIGHLIGHTDIR, W, H, R_FORMAT_R11G11B10_FLOAT);
      R_PairSharedDepth(R_RENDERTARGET_SCENE_HIGHLIGHTDIR, W, H);
      R_Colour(121, R_RENDERTARGET_SCENE_HIGHLIGHTDIR_SCALED, W >> 1, H >> 1, R_FORMAT_R11G11B10_FLOAT);
    }
    // 18-19.
    R_Colour(7, R_RENDERTARGET_POST_EFFECT_0, W >> 2, H >> 2, BB, R_TARGET_CLASS_COLOR_SRGB);
    R_Colour(8, R_RENDERTARGET_POST_EFFECT_1, W >> 2, H >> 2, BB, R_TARGET_CLASS_COLOR_SRGB);
    R_Colour(9, R_RENDERTARGET_PINGPONG_0, W >> 2, H >> 2, BB, R_TARGET_CLASS_COLOR_SRGB);
    R_Colour(10, R_RENDERTARGET_PINGPONG_1, W >> 2, H >> 2, BB, R_TARGET_CLASS_COLOR_SRGB);
    R_Colour(50, R_RENDERTARGET_LDR_SCENE_PINGPONG_0, W, H, R_FORMAT_R8G8B8A8_UNORM, R_TARGET_CLASS_COLOR_SRGB);
    R_Colour(51, R_RENDERTARGET_LDR_SCENE_PINGPONG_1, W, H, R_FORMAT_R8G8B8A8_UNORM, R_TARGET_CLASS_COLOR_SRGB);
    // 20.
    if (!(off & R_FEATURE_NO_SMAA)) {
      R_Colour(52, R_RENDERTARGET_SMAA_EDGES, W, H, nvidia ? R_FORMAT_R8G8B8A8_UNORM : GPU_FORMAT_R8G8_UNORM);
      R_PairSharedDepth(R_RENDERTARGET_SMAA_EDGES, W, H);
      R_Colour(53, R_RENDERTARGET_SMAA_BLEND, W, H, R_FORMAT_R8G8B8A8_UNORM);
      R_PairSharedDepth(R_RENDERTARGET_SMAA_BLEND, W, H);
      // Covers six ids in a row, the four temporal targets and then the two filmic ones, in slots
      // 54 to 59.
      for (int i = 0; i < 6; i++) {
        R_Colour(54 + i, static_cast<GfxRenderTargetId>(R_RENDERTARGET_SMAA_TEMPORAL_0 + i), W, H,
                 R_FORMAT_R8G8B8A8_UNORM);
      }
    }
    // 21-23.
    R_Colour(60, R_RENDERTARGET_HDR_POSTFX_0, W >> 2, H >> 2, R_FORMAT_R16G16B16A16_FLOAT);
    R_Colour(61, R_RENDERTARGET_HDR_POSTFX_1, W >> 2, H >> 2, R_FORMAT_R16G16B16A16_FLOAT);
    R_Colour(62, R_RENDERTARGET_HDR_PINGPONG, W >> 2, H >> 2, R_FORMAT_R16G16B16A16_FLOAT);
    R_Colour(15, R_RENDERTARGET_SCENE_PINGPONG, W, H, R_FORMAT_R11G11B10_FLOAT);
    R_PairSharedDepth(R_RENDERTARGET_SCENE_PINGPONG, W, H);
    // Copied after the pingpong was made, so it shares that texture but has no depth view.
    R_Copy(R_RENDERTARGET_SCENE_PINGPONG_NODEPTH, R_RENDERTARGET_SCENE_PINGPONG, false);
    R_Colour(63, R_RENDERTARGET_DEPTH_BLUR_0, W >> 1, H >> 1, GPU_FORMAT_R8_UNORM, R_TARGET_CLASS_COLOR_SRGB);
    R_Colour(64, R_RENDERTARGET_DEPTH_BLUR_1, W >> 1, H >> 1, GPU_FORMAT_R8_UNORM, R_TARGET_CLASS_COLOR_SRGB);
    // 24-27.
    R_Colour(89, R_RENDERTARGET_UI3D, 2048, 512, R_FORMAT_R8G8B8A8_UNORM);
    R_Colour(90, R_RENDERTARGET_UI3D_PING_PONG, 2048, 512, R_FORMAT_R8G8B8A8_UNORM);
    R_CreateSceneMipTargets(W, H);
    if (!(off & R_FEATURE_NO_SPECULAR)) {
      R_Colour(11, R_RENDERTARGET_SCENE_SPECULAR, W, H, R_FORMAT_R11G11B10_FLOAT);
      R_Colour(12, R_RENDERTARGET_SCENE_ALBEDO, W, H, GPU_FORMAT_R8G8B8A8_UNORM_SRGB);
    }
    R_CreateBlurDistortionTargets();
  }
  // 28.
  R_ApplyRenderTargetHints();
}

// Fills the shadow caches, whatever the reduced setting says. With several GPUs it returns at once
// and leaves both flags as they were. Otherwise each flag records whether its cache was made, and
// R_HaveCachedSpotShadows and R_HaveCachedSunShadows report it.
void R_CreateCachedShadowTargets() {
  if (Dvar_GetBool(r_multiGpu)) return;
  const GfxVidConfig* vid = R_GetVidConfig();
  const uint32_t L = vid->sunShadowSize;
  if (!(vid->featureFlags & R_FEATURE_NO_SPOT_CACHE)) {
    s_rt.spotCache = true;
    int mode = Dvar_GetIntByHash(R_SPOT_CACHE_MODE_HASH);
    // NVIDIA takes 24-bit depth with stencil in all modes. Elsewhere modes 0 and 5 take plain
    // 32-bit depth and the others add stencil. The memory estimate repeats this choice, so the two
    // have to change together.
    uint32_t format = Dvar_GetBool(r_isNvidia)                                             ? R_FORMAT_D24_UNORM_S8_UINT
                      : mode != R_SPOT_CACHE_DISABLED && mode != R_SPOT_CACHE_NO_STENCIL ? R_FORMAT_D32_FLOAT_S8X24_UINT
                                                                                           : R_FORMAT_D32_FLOAT;
    // Covers 32 ids in a row, the 16 BSP-only maps and the 16 full ones. By the name table's order
    // the first id is 109, so adding 13 puts them in slots 122 to 153, right after slot 121 of the
    // highlight target.
    for (uint32_t id = R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_0; id <= R_RENDERTARGET_CACHED_SPOT_15; id++) {
      R_InitCachedShadowTarget(static_cast<int>(id) + 13, L, format, static_cast<GfxRenderTargetId>(id));
    }
  } else {
    s_rt.spotCache = false;
  }
  if (!(vid->featureFlags & R_FEATURE_NO_SUN_CACHE)) {
    s_rt.sunCache = true;
    // Covers 160 ids in a row, 80 BSP-only and 80 full, in slots 154 to 313 by the same offset.
    // Each map has half the side of a cached spot map.
    for (uint32_t id = R_RENDERTARGET_CACHED_SUN_BSP_ONLY_0; id <= R_RENDERTARGET_CACHED_SUN_79; id++) {
      R_InitCachedShadowTarget(static_cast<int>(id) + 13, L / 2, R_GetShadowDepthFormat(),
                               static_cast<GfxRenderTargetId>(id));
    }
  } else {
    s_rt.sunCache = false;
  }
}

void R_CreateRenderTargetsAndCaches() {
  // The two passes share no textures, but both write into tables that a release must have emptied
  // before.
  R_CreateRenderTargets();
  R_CreateCachedShadowTargets();
}

// Each distinct view once: copies share their source's views.
static void R_ReleaseViewOnce(GpuView* view, GpuView** released, int* count, int capacity) {
  if (!view) return;
  // A linear search through the views released so far in this pass; the pointers are compared, not
  // what they refer to.
  for (int i = 0; i < *count; i++) {
    if (released[i] == view) return;
  }
  if (*count < capacity) released[(*count)++] = view;
  Gpu_ReleaseView(view);
}

void R_ReleaseRenderTargets() {
  // Room for five views per target and one per image slot, with one to spare, so the list cannot
  // fill up and each released view is remembered.
  constexpr int kCapacity = R_RENDERTARGET_COUNT * 5 + R_IMAGE_SLOT_COUNT + 1;
  // Static because of its size. Old pointers remain in it between calls, but count starts at 0 and
  // they are never read.
  static GpuView* released[kCapacity];
  int count = 0;
  for (GfxRenderTarget& t : s_rt.targets) {
    // All five views go through the shared list, since a depth view may sit in many targets and a
    // copy repeats its source's views. The entry is cleared afterwards, so running the release
    // twice does nothing more.
    for (GpuView* view : {t.colorView, t.depthView, t.srgbColorView, t.unorderedView, t.readOnlyDepthView}) {
      R_ReleaseViewOnce(view, released, &count, kCapacity);
    }
    t = {};
  }
  for (int slot = 0; slot < R_IMAGE_SLOT_COUNT; slot++) {
    GfxImageResource& image = s_rt.images[slot];
    R_ReleaseViewOnce(image.shaderView, released, &count, kCapacity);
    // Mip views and the depth read images point at textures of others, so only the slot that made
    // a texture releases it.
    if (s_rt.ownsTexture[slot] && image.texture) Gpu_ReleaseTexture(image.texture);
    image = {};
    s_rt.ownsTexture[slot] = false;
  }
  s_rt.sharedDepth = nullptr;
  // No slot owns this texture, so the loop above left it alone. Its views are gone by now, from
  // the targets and from both read images. Clearing sharedDepth as well makes the next creation
  // build a new buffer in the new size.
  if (s_rt.sceneDepthTexture) Gpu_ReleaseTexture(s_rt.sceneDepthTexture);
  s_rt.sceneDepthTexture = nullptr;
  s_rt.sceneMipCount = 0;
}

// Memory estimate

uint64_t R_GetTextureBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mipLevels) {
  const uint64_t texel = Gpu_FormatBytes(static_cast<GpuFormat>(format));
  uint64_t total = 0;
  for (uint32_t level = 0; level < mipLevels; level++) {
    // A side that has shrunk to nothing counts as 1, as in a real mip chain. With 4 by 4 texels of
    // one byte and 3 levels the sum is 16 + 4 + 1 = 21.
    const uint64_t w = width >> level ? width >> level : 1, h = height >> level ? height >> level : 1;
    const uint64_t d = depth >> level ? depth >> level : 1;
    total += w * h * d * texel;
  }
  // Rounds the total up to a multiple of 4, so 21 becomes 24.
  return (total + 3) & ~uint64_t{3};
}

// Adds up the sizes for the current configuration from the same flags and formulas as the
// creation, and needs no targets to exist. The reduced setting is not considered. A target added
// to the creation needs its line here too.
uint64_t R_EstimateRenderTargetMemory() {
  const GfxVidConfig* vid = R_GetVidConfig();
  const int32_t W = static_cast<int32_t>(vid->renderWidth), H = static_cast<int32_t>(vid->renderHeight);
  const int32_t Wo = static_cast<int32_t>(vid->sceneWidth);
  const uint32_t L = vid->sunShadowSize, S = vid->spotShadowSize, off = vid->featureFlags;
  const bool nvidia = Dvar_GetBool(r_isNvidia);
  const uint32_t Z = R_GetShadowDepthFormat(), BB = R_FORMAT_R8G8B8A8_UNORM;
  uint64_t bytes = 0;
  // Applies the same clamping rule as R_Colour. Passing 0 for mips asks for the full chain of the
  // clamped size.
  auto add = [&bytes](int32_t w, int32_t h, uint32_t format, bool clamp = true, uint32_t mips = 1) {
    const uint32_t cw = clamp ? R_AtLeastOne(w) : (w < 0 ? 0u : static_cast<uint32_t>(w));
    const uint32_t ch = clamp ? R_AtLeastOne(h) : (h < 0 ? 0u : static_cast<uint32_t>(h));
    if (mips == 0) mips = R_FullMipCount(cw, ch);
    bytes += R_GetTextureBytes(format, cw, ch, 1, mips);
  };
  // The shared depth buffer, counted once however many targets are paired with it. The two
  // display-sized entries after it are the back buffer and the saved screen.
  add(W < 2 ? 1 : W, H, R_GetDepthStencilFormat());
  add(static_cast<int32_t>(vid->displayWidth), static_cast<int32_t>(vid->displayHeight), BB);
  add(static_cast<int32_t>(vid->displayWidth), static_cast<int32_t>(vid->displayHeight), BB);
  add(W, H, R_FORMAT_R11G11B10_FLOAT);
  add(W, H, R_FORMAT_R11G11B10_FLOAT);
  if (!(off & R_FEATURE_NO_VELOCITY)) {
    const int aa = Dvar_GetIntByHash(R_ANTI_ALIASING_HASH);
    add(W, H, aa >= R_AA_SMAA_T2X ? GPU_FORMAT_R16G16_SNORM : GPU_FORMAT_R8G8_SNORM);
    add(W, H, GPU_FORMAT_R10G10B10A2_UNORM);
    // The tile widths are raised to 1 here, their heights are not.
    const int32_t tileWidth = W / 20 < 1 ? 1 : W / 20;
    add(tileWidth, H, R_FORMAT_R8G8B8A8_UNORM, false);
    add(tileWidth, H / 20, R_FORMAT_R8G8B8A8_UNORM, false);
    add(tileWidth, H / 20, R_FORMAT_R8G8B8A8_UNORM, false);
  }
  if (!(off & R_FEATURE_NO_DOF)) {
    add(W, H, R_FORMAT_R32_FLOAT);
    // The prepass, the half-size colour and its pingpong; the two single-byte targets after them
    // are the alpha and its pingpong.
    for (int i = 0; i < 3; i++) add(W >> 1, H >> 1, R_FORMAT_R11G11B10_FLOAT);
    for (int i = 0; i < 2; i++) add(W >> 1, H >> 1, GPU_FORMAT_R8_UNORM);
    add(static_cast<int16_t>(Wo / 16), static_cast<int16_t>(H), R_FORMAT_R16G16B16A16_FLOAT, false);
    add(static_cast<int16_t>(Wo / 16), static_cast<int16_t>(H / 2), R_FORMAT_R16G16B16A16_FLOAT, false);
    add(static_cast<int16_t>(Wo / 16), static_cast<int16_t>(vid->sceneHeight / 16), R_FORMAT_R16G16B16A16_FLOAT, false);
    add(static_cast<int16_t>(Wo / 16), static_cast<int16_t>(vid->sceneHeight / 16), R_FORMAT_R16G16B16A16_FLOAT, false);
  }
  add(static_cast<int32_t>(L), static_cast<uint16_t>(3 * L), Z, false);
  add(static_cast<int32_t>(S), static_cast<uint16_t>(4 * S), Z, false);
  add(W, H, R_FORMAT_R32_FLOAT);  // FLOAT_Z; its copy is never counted
  add(static_cast<int32_t>(L), static_cast<uint16_t>(3 * L), GPU_FORMAT_A8_UNORM);
  add(static_cast<int32_t>(S), static_cast<uint16_t>(4 * S), GPU_FORMAT_A8_UNORM);
  if (!(off & R_FEATURE_NO_MDAO)) {
    add(W >> 1, H >> 1, GPU_FORMAT_R8_UNORM);
    add(W >> 1, H >> 1, R_FORMAT_R32_FLOAT);
  }
  if (!(off & R_FEATURE_NO_SSAO)) {
    add(W, H, GPU_FORMAT_R8_UNORM);
    add(W, H, GPU_FORMAT_R8_UNORM);
    for (int i = 1; i <= 5; i++) {
      add(W >> i, H >> i, GPU_FORMAT_R8_UNORM);
      add(W >> i, H >> i, GPU_FORMAT_R8_UNORM);
      add(W >> i, H >> i, R_FORMAT_R32_FLOAT);
    }
    add(W / 2, H, GPU_FORMAT_R8_UNORM);
    add(W / 4, H / 2, GPU_FORMAT_R8_UNORM);
    add(W / 8, H / 4, GPU_FORMAT_R8_UNORM);
  }
  if (!(off & R_FEATURE_NO_HIGHLIGHT)) {
    add(W, H, R_FORMAT_R11G11B10_FLOAT);
    add(W >> 1, H >> 1, R_FORMAT_R11G11B10_FLOAT);
  }
  // Both post effect targets and both quarter-size pingpongs; the full-size pair after them is the
  // LDR scene pingpong.
  for (int i = 0; i < 4; i++) add(W >> 2, H >> 2, BB);
  for (int i = 0; i < 2; i++) add(W, H, R_FORMAT_R8G8B8A8_UNORM);
  if (!(off & R_FEATURE_NO_SMAA)) {
    add(W, H, nvidia ? R_FORMAT_R8G8B8A8_UNORM : GPU_FORMAT_R8G8_UNORM);
    // The blend target, the four temporal ones and the two filmic ones.
    for (int i = 0; i < 7; i++) add(W, H, R_FORMAT_R8G8B8A8_UNORM);
  }
  for (int i = 0; i < 3; i++) add(W >> 2, H >> 2, R_FORMAT_R16G16B16A16_FLOAT);
  add(W, H, R_FORMAT_R11G11B10_FLOAT);
  for (int i = 0; i < 2; i++) add(W >> 1, H >> 1, GPU_FORMAT_R8_UNORM);
  for (int i = 0; i < 2; i++) add(2048, 512, R_FORMAT_R8G8B8A8_UNORM);
  // The scene mips: the chain with its levels, the veils and pingpongs; the count is set.
  add(W >> 1, H >> 1, R_FORMAT_R11G11B10_FLOAT, true, 0);
  // Walks the levels as R_CreateSceneMipTargets does. The level views add nothing, because their
  // texture was counted with the chain; only the separate veil and pingpong textures are added.
  uint32_t count = 0;
  for (uint32_t i = 0; i < 8; i++) {
    const uint16_t w = static_cast<uint16_t>(W >> (i + 1)), h = static_cast<uint16_t>(H >> (i + 1));
    if (w == 0 || h == 0) break;
    if (count != 0) {
      add(w, h, R_FORMAT_R11G11B10_FLOAT);
      add(w, h / 2 > 1 ? h / 2 : 1, R_FORMAT_R11G11B10_FLOAT);
    }
    count = i + 1;
  }
  // A side effect on shared state: R_GetSceneMipCount returns this value from now on, even when no
  // targets have been made yet.
  s_rt.sceneMipCount = count;
  if (!(off & R_FEATURE_NO_SPECULAR)) {
    add(W, H, R_FORMAT_R11G11B10_FLOAT);
    add(W, H, GPU_FORMAT_R8G8B8A8_UNORM_SRGB);
  }
  add(256, 256, R_FORMAT_R11G11B10_FLOAT, true, 0);
  if (!Dvar_GetBool(r_multiGpu)) {
    if (!(off & R_FEATURE_NO_SPOT_CACHE)) {
      const int mode = Dvar_GetIntByHash(R_SPOT_CACHE_MODE_HASH);
      const uint32_t format = nvidia ? R_FORMAT_D24_UNORM_S8_UINT
                              : mode != R_SPOT_CACHE_DISABLED && mode != R_SPOT_CACHE_NO_STENCIL ? R_FORMAT_D32_FLOAT_S8X24_UINT
                                                                                                 : R_FORMAT_D32_FLOAT;
      // One for each cached spot id. With L = 2048 and four bytes a texel, 32 maps take 512 MB,
      // and the 160 sun maps of 1024 by 1024 take another 640 MB.
      for (int i = 0; i < 32; i++) add(static_cast<int32_t>(L), static_cast<int32_t>(L), format);
    }
    if (!(off & R_FEATURE_NO_SUN_CACHE)) {
      for (int i = 0; i < 160; i++) add(static_cast<int32_t>(L / 2), static_cast<int32_t>(L / 2), Z);
    }
  }
  return bytes;
}

const GfxImageResource* R_GetImageResource(int imageSlot) {
  // Null only for a slot out of range. An unused slot gives an entry whose texture and shader view
  // are null.
  return imageSlot >= 0 && imageSlot < R_IMAGE_SLOT_COUNT ? &s_rt.images[imageSlot] : nullptr;
}
// Never null, but the entry is empty before the first creation, after a release and in the reduced
// set.
const GfxImageResource* R_GetSceneDepthImage() { return &s_rt.images[R_SLOT_SCENE_DEPTH]; }
bool R_IsSavedScreenUndefined() { return s_rt.savedScreenUndefined; }
// To be called once the saved screen holds a picture; the next full creation sets the flag again.
void R_MarkSavedScreenCaptured() { s_rt.savedScreenUndefined = false; }
bool R_HaveCachedSpotShadows() { return s_rt.spotCache; }
bool R_HaveCachedSunShadows() { return s_rt.sunCache; }
