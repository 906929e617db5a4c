/*
 * Registers the renderer's settings at start-up and fills the global pointers through which other
 * code reads them. The back end's own table goes first, and each registered row is looked up by
 * hash in a second table that says which global receives it. After that come the process switches,
 * the settings of the other renderer modules and the effects, and last the worker switches, whose
 * defaults depend on the hardware thread count and a core setting. The globals are null until
 * R_RegisterDvars has run, so nothing may read through them earlier.
 */
#include "render/backend/r_dvars.h"

#include <cfloat>
#include <climits>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "fx/fx_dvars.h"
#include "render/backend/r_dvar_table.h"
#include "render/backend/r_model_lighting.h"
#include "render/backend/r_present.h"
#include "render/draw/r_draw_dvars.h"
#include "render/frontend/r_frontend_dvars.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/r_resource_dvars.h"

// The start-up record's full-screen default and flags.
constexpr double R_FULLSCREEN_DEFAULT = 1;
constexpr uint32_t R_FULLSCREEN_FLAGS = 1;
// Rows hold their limits as doubles, which represent INT_MAX exactly, so the cast back to int
// gives 2147483647 again. A float would round it up to 2147483648, outside the int range.
constexpr double R_INT_MAX_D = INT_MAX;

// Like the pointers after it, filled by R_RegisterDvars from the row with the matching hash in
// s_rNamedDvars. On by default.
Dvar* r_fullscreen;
Dvar* r_borderless;
// Starts at -1 in a domain of -32768 to 32767, so negative positions are legal values.
Dvar* r_windowX;
Dvar* r_windowY;
// Starts at 1920, with 1200 for the height. The domain of both begins at 0, so code dividing by
// either must handle zero.
Dvar* r_windowWidth;
Dvar* r_windowHeight;
// An index into s_enum13, starting at 0, "auto".
Dvar* r_aspectRatio;
Dvar* r_nativeResolution;
// Starts at 1.2 and accepts 0.3 to 132, so it can never be zero.
Dvar* r_renderMegapixels;
// A whole number from 1 to 16; the default is the minimum, 1.
Dvar* r_supersample;
// An index into s_enum9, starting at 0, "Auto", so 1 means "Normal" and 3 means "Extra".
Dvar* r_shadowQuality;
Dvar* r_isNvidia;
Dvar* r_isAmd;
Dvar* r_multiGpu;
// From 1 to 8 and starting at 1, so a reader always finds at least one.
Dvar* r_gpuCount;
// On by default. Its hash has a name in the header because other renderer code looks it up
// directly.
Dvar* r_earlyHandOff;
Dvar* r_modelLightRefreshFrames;
Dvar* r_modelLightMoveDist;
Dvar* r_modelLightStats;
// Entry i belongs to the switch whose name ends in i; R_RegisterDvars fills these last.
Dvar* r_smpWorkerThreads[R_WORKER_DVAR_COUNT];


// In all these lists a string's position is the stored value and the closing null marks the end,
// since registration and the domain check count up to it. Inserting a string in the middle shifts
// the values after it and can change what a row's default index means.
static const char* const s_enum0[] = {"Unchanged", "Force Trilinear", "Force Bilinear", "Force Mipmaps Off", nullptr};
static const char* const s_enum1[] = {"Disabled", "Enabled if tagged", "Always enabled", nullptr};
// Shared by five rows, each starting at 1, "Unchanged". A change to this list therefore alters the
// domain of all five.
static const char* const s_enum2[] = {"Black", "Unchanged", "White", "Gray", nullptr};
static const char* const s_enum3[] = {"Hidden", "Unchanged", nullptr};
// "Unchanged" sits at index 2 here, not 1 as in the lists around it, and the row's default is 2 to
// match.
static const char* const s_enum4[] = {"Flat0", "Flat1", "Unchanged", nullptr};
static const char* const s_enum5[] = {"Flat", "Unchanged", nullptr};
// The default index is 1, so "FXAA" is the starting choice and "None" has to be selected.
static const char* const s_enum6[] = {"None", "FXAA", "SMAA 1x", "SMAA T2x", "Filmic SMAA 1x", "Filmic SMAA T2x", nullptr};
static const char* const s_enum7[] = {"Disabled", "Enabled", "Enabled Force Cache Flush", "Enabled Force Stencil Clear", "Enabled Force Invalidate Depth+Stencil", "Enabled No Stencil", nullptr};
// The same first three choices as the list above, in the same positions, without the stencil and
// depth variants.
static const char* const s_enum8[] = {"Disabled", "Enabled", "Enabled Force Cache Flush", nullptr};
static const char* const s_enum9[] = {"Auto", "Normal", "High", "Extra", nullptr};
static const char* const s_enum10[] = {"None", "Near", "All", nullptr};
// The row using this list starts at 6, "none", the last of its seven entries; a string added
// before it would move that default to another choice.
static const char* const s_enum11[] = {"high", "medium", "low", "lowest", "lod4", "lod5", "none", nullptr};
static const char* const s_enum12[] = {"hardware", "linear", "tonemap", "wide", "wide tonemap", "wide tonemap single subsample", "contrast linear", "contrast tonemap", "contrast linear single subsample", "contrast tonemap single subsample", "coverage linear", "coverage tonemap", nullptr};
static const char* const s_enum13[] = {"auto", "standard", "wide 16:10", "wide 16:9", "wide 21:9", nullptr};
static const char* const s_enum14[] = {"Off", "Near", "All", nullptr};
// Starts at 1, the "faster" choice, which by its text gives the same results as 0. Only 2 trades
// different results for speed.
static const char* const s_enum15[] = {"disabled - this is legacy code and it's slow when there're lots of moving models.", "faster - same results as legacy code but faster.", "fastest - not the same results as legacy code but much faster.", nullptr};

// Each row gives hash, type, default, minimum, maximum, enum strings, text and flags. A short
// default list is filled up with zeros, so {1.5} is 1.5, 0, 0, 0. Bool, enum and string rows leave
// the limits at 0 because their registration takes none. Rows are registered from top to bottom,
// and a default should lie within its own limits.
static const RDvarDef s_rDvarDefs[] = {
  {0x717F82B3, DVAR_TYPE_INT, {-1}, -32768, 32767, nullptr, nullptr, 1},
  {0xCB3E6EFA, DVAR_TYPE_INT, {-1}, -32768, 32767, nullptr, nullptr, 1},
  {0x6E536C59, DVAR_TYPE_INT, {1920}, 0, 32767, nullptr, nullptr, 1},
  {0xF5470D48, DVAR_TYPE_INT, {1200}, 0, 32767, nullptr, nullptr, 1},
  {0x72C6D8D9, DVAR_TYPE_BOOL, {R_FULLSCREEN_DEFAULT}, 0, 0, nullptr, nullptr, R_FULLSCREEN_FLAGS},
  {0x6613E175, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 1},
  {0x168987A1, DVAR_TYPE_INT, {16}, 1, 16, nullptr, nullptr, 1},
  {0x32DCE893, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0xF841194F, DVAR_TYPE_INT, {1}, 1, 16, nullptr, nullptr, 1},
  {0x239CF2A0, DVAR_TYPE_ENUM, {0}, 0, 0, s_enum0, nullptr, 4},
  {0x0663EB13, DVAR_TYPE_ENUM, {0}, 0, 0, s_enum0, nullptr, 4},
  {0xD9045F3A, DVAR_TYPE_FLOAT, {0}, -16, 15.99, nullptr, nullptr, 4},
  {0x404F30E3, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 68},
  {0x1425E969, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 68},
  {0xDCA8D624, DVAR_TYPE_INT, {3}, 0, 8, nullptr, nullptr, 0},
  {0x7473A6E3, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum1, nullptr, 68},
  {0xDB18C2B3, DVAR_TYPE_FLOAT, {1.5}, 0.01, 10, nullptr, nullptr, 64},
  {0x7917CB78, DVAR_TYPE_FLOAT, {0.5}, 0.001, 2, nullptr, nullptr, 0},
  {0xA3E2B8D7, DVAR_TYPE_FLOAT, {-1}, -4, 0, nullptr, nullptr, 0},
  {0x21EC3B5E, DVAR_TYPE_INT, {-1}, -4096, 0, nullptr, nullptr, 0},
  {0x8752704C, DVAR_TYPE_FLOAT, {0}, 0, 8192, nullptr, nullptr, 0},
  {0x2A70F30B, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 1},
  {0x4675958A, DVAR_TYPE_FLOAT, {1.2}, 0.3, 132, nullptr, nullptr, 1},
  {0x79FA2A77, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum2, nullptr, 4},
  {0xB9811A63, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum3, nullptr, 4},
  {0x96E795C5, DVAR_TYPE_ENUM, {2}, 0, 0, s_enum4, nullptr, 4},
  {0x1710A831, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum5, nullptr, 4},
  {0x11A00425, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum2, nullptr, 4},
  {0xC42E1F38, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum2, nullptr, 4},
  {0x83B3D510, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum2, nullptr, 4},
  {0xD6C8B5E9, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum2, nullptr, 4},
  {0x2CF72D9E, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum6, nullptr, 1},
  {0xBC06745C, DVAR_TYPE_INT, {2}, 0, 2, nullptr, nullptr, 1},
  {0x2068D210, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 68},
  {0x5E3B3056, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 2},
  {0xF51D649F, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0x4088FE9B, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 0},
  {0xBD300512, DVAR_TYPE_INT, {10}, 1, 1000, nullptr, nullptr, 68},
  {0x9032CF50, DVAR_TYPE_FLOAT, {64}, 0, 10000, nullptr, nullptr, 68},
  {0x94F3DC70, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0x26366941, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0x17FAB6CA, DVAR_TYPE_FLOAT, {1}, 0, 1, nullptr, nullptr, 4},
  {0x4E163A23, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 0},
  {0x3CCD584C, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},
  {0xC4005661, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 8192},
  {0x6556BA74, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 8192},
  {0x8917FB0D, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 8192},
  {0x848969B9, DVAR_TYPE_INT, {1}, 1, 8, nullptr, nullptr, 8192},
  {0xA05F78FB, DVAR_TYPE_INT, {1}, 1, 16, nullptr, nullptr, 1},
  {0x6012A6FF, DVAR_TYPE_INT, {1}, 0, 4, nullptr, nullptr, 1},
  {0x603E4785, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},
  {0x70BF1633, DVAR_TYPE_INT, {1}, 1, 16, nullptr, nullptr, 1},
  {0xAA43BEFB, DVAR_TYPE_ENUM, {0}, 0, 0, s_enum7, nullptr, 1},
  {0x99435B40, DVAR_TYPE_ENUM, {0}, 0, 0, s_enum8, nullptr, 1},
  {0xE6D365B0, DVAR_TYPE_ENUM, {0}, 0, 0, s_enum9, nullptr, 1},
  {0x5ED9EB0B, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 1},
  {0x579A1FE8, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0x145D49F5, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0xA42A64D5, DVAR_TYPE_ENUM, {0}, 0, 0, s_enum10, nullptr, 1},
  {0xDB441A69, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 1},
  {0x0F7E037D, DVAR_TYPE_FLOAT, {-1}, -1, FLT_MAX, nullptr, nullptr, 4},
  {0xB3192CAE, DVAR_TYPE_FLOAT, {-1}, -1, FLT_MAX, nullptr, nullptr, 4},
  {0x826D6CA7, DVAR_TYPE_FLOAT, {-1}, -1, FLT_MAX, nullptr, nullptr, 4},
  {0xC5FFD3AD, DVAR_TYPE_FLOAT, {-1}, -1, FLT_MAX, nullptr, nullptr, 4},
  {0x80939BC7, DVAR_TYPE_FLOAT, {-1}, -1, FLT_MAX, nullptr, nullptr, 4},
  {0x344AAF86, DVAR_TYPE_FLOAT, {-1}, -1, FLT_MAX, nullptr, nullptr, 4},
  {0x7C130D5C, DVAR_TYPE_ENUM, {6}, 0, 0, s_enum11, nullptr, 4},
  {0x7C8ED14B, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 1},
  {0x0C0B789B, DVAR_TYPE_FLOAT, {4}, 0, 8192, nullptr, nullptr, 0},
  {0x7A548302, DVAR_TYPE_INT, {128}, 0, 8192, nullptr, nullptr, 0},
  {0xA47AADC0, DVAR_TYPE_FLOAT, {0}, 0, 8192, nullptr, nullptr, 0},
  {0x0221B677, DVAR_TYPE_FLOAT, {0}, 0, 32, nullptr, nullptr, 4},
  {0x7BE95AF5, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},
  {0xEED6A1E7, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 68},
  {0xBF5836E6, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},
  {0x4A2D6B61, DVAR_TYPE_INT, {2}, 0, 3, nullptr, nullptr, 1},
  {0x232CFE15, DVAR_TYPE_FLOAT, {0.5}, 0.1, 3, nullptr, nullptr, 4},
  {0x07F6774B, DVAR_TYPE_ENUM, {0}, 0, 0, s_enum12, nullptr, 0},
  {0x204B31E2, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0xED4928F6, DVAR_TYPE_STRING, {0}, 0, 0, nullptr, "", 8192},
  {0xB43FE869, DVAR_TYPE_STRING, {0}, 0, 0, nullptr, "", 1},
  {0x118929AD, DVAR_TYPE_STRING, {0}, 0, 0, nullptr, "", 1},
  {0x5BFB3A52, DVAR_TYPE_STRING, {0}, 0, 0, nullptr, "", 1},
  {0x623EFE27, DVAR_TYPE_ENUM, {0}, 0, 0, s_enum13, nullptr, 1},
  {0xDB27C739, DVAR_TYPE_STRING, {0}, 0, 0, nullptr, "", 1},
  {0x59136004, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 1},
  {0x83E792E0, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 1},
  {0x039A2571, DVAR_TYPE_INT, {-1}, -1, R_INT_MAX_D, nullptr, nullptr, 1},
  {0x77904502, DVAR_TYPE_INT, {-1}, -1, R_INT_MAX_D, nullptr, nullptr, 1},
  {0xBA839946, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 64},
  {0x4713D374, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 0},
  {0xDF9A1737, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum14, nullptr, 68},
  {0xF791FF99, DVAR_TYPE_FLOAT, {960}, 0, 10000, nullptr, nullptr, 65604},
  {0xC45DA792, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0xC5D695D7, DVAR_TYPE_FLOAT, {64}, 0, 256, nullptr, nullptr, 4},
  {0xD9CE87B0, DVAR_TYPE_INT, {1}, 0, 64, nullptr, nullptr, 4},
  {0x4D117293, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},
  {0xDDF61C7C, DVAR_TYPE_INT, {2}, 1, 16, nullptr, nullptr, 4},
  {0xAA4C2ECC, DVAR_TYPE_INT, {2}, 1, 16, nullptr, nullptr, 4},
  {0x99E28468, DVAR_TYPE_INT, {1}, 1, 16, nullptr, nullptr, 4},
  {0x754E27D4, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0x5EA6F193, DVAR_TYPE_INT, {0}, 0, 63, nullptr, nullptr, 4},
  {0x0CDE8313, DVAR_TYPE_INT, {0}, 0, 63, nullptr, nullptr, 4},
  {0x98A92A97, DVAR_TYPE_INT, {0}, 0, 63, nullptr, nullptr, 4},
  {0x24B9687A, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0x466B1C5F, DVAR_TYPE_INT, {3}, 0, 3, nullptr, nullptr, 68},
  {0xC611589A, DVAR_TYPE_FLOAT, {1}, 0, 1000, nullptr, nullptr, 4},
  {0x7D069979, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 68},
  {0xB69C1CA5, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0xED3C2D60, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 1},
  {0xA8CDC9EB, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},
  {0xA373E220, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 68},
  {0x0006E946, DVAR_TYPE_FLOAT, {25000}, 0, 262144, nullptr, nullptr, 68},
  {0x7B0FAEDC, DVAR_TYPE_INT, {2}, 0, 3, nullptr, nullptr, 1},
  {0x46AB5BA5, DVAR_TYPE_ENUM, {1}, 0, 0, s_enum15, nullptr, 68},
  {0x78FF9C00, DVAR_TYPE_INT, {1}, 0, 1, nullptr, nullptr, 1},
};
// Adding or removing a row means changing the header's count too. This checks the number of rows
// only: a hash used twice passes here, and is caught at registration only if type or domain
// differ.
static_assert(sizeof(s_rDvarDefs) / sizeof(s_rDvarDefs[0]) == R_BACKEND_DVAR_COUNT);

// The window and process switches the core reads.
static const RDvarDef s_rProcessDvarDefs[] = {
    {0x38B8F0E2, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // high process priority
    {0xE02B7F5B, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // priority follows the window focus
    {0xFAFC5B6C, DVAR_TYPE_INT, {0}, 0, 0, nullptr, nullptr, 0},  // nothing keeps its record
};

// Links a row's hash to the global that receives the registered variable; var is the address of
// that global, so the table can be built before any variable exists.
struct RNamedDvar {
  uint32_t hash;
  Dvar** var;
};

// Matched only against s_rDvarDefs. A hash without a row there leaves its global null, so a hash
// changed in one table must be changed in the other. The order of entries here does not matter.
static const RNamedDvar s_rNamedDvars[] = {
    {0x72C6D8D9, &r_fullscreen},       {0x6613E175, &r_borderless},
    {0x717F82B3, &r_windowX},          {0xCB3E6EFA, &r_windowY},
    {0x6E536C59, &r_windowWidth},      {0xF5470D48, &r_windowHeight},
    {0x623EFE27, &r_aspectRatio},      {0x2A70F30B, &r_nativeResolution},
    {0x4675958A, &r_renderMegapixels}, {0x70BF1633, &r_supersample},
    {0xE6D365B0, &r_shadowQuality},    {0xC4005661, &r_isNvidia},
    {0x6556BA74, &r_isAmd},            {0x8917FB0D, &r_multiGpu},
    {0x848969B9, &r_gpuCount},         {R_DVAR_HASH_EARLY_HAND_OFF, &r_earlyHandOff},
    {R_DVAR_HASH_MODEL_LIGHT_REFRESH_FRAMES, &r_modelLightRefreshFrames},
    {R_DVAR_HASH_MODEL_LIGHT_MOVE_DIST, &r_modelLightMoveDist},
    {R_DVAR_HASH_MODEL_LIGHT_STATS, &r_modelLightStats},
};

Dvar* R_RegisterWorkerDvar(const char* name, int index) {
  // With 8 hardware threads indices 0 to 5 are on, since 5 + 2 is below 8, and 6 and 7 are off;
  // with 2 or fewer all are off. The core's switch must already be registered for its value to
  // count.
  bool on = index + 2 < Sys_GetCpuCount() && Dvar_GetBoolByHash(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD);
  // The switch keeps its readable name, unlike the table rows, which are known by hash alone. The
  // flags follow the computed default, so a worker that starts off is also locked against ordinary
  // changes.
  return Dvar_RegisterBool(Dvar_HashName(name), name, on, on ? 0 : DVAR_INIT);
}

void R_RegisterDvars() {
  for (const RDvarDef& d : s_rDvarDefs) {
    // The returned pointer is kept for the search below, which is why this table is walked here
    // instead of through R_RegisterDvarTable.
    Dvar* var = R_RegisterDvarDef(d);
    // A linear search for every row, without an early exit, so two entries with the same hash
    // would both be filled.
    for (const RNamedDvar& n : s_rNamedDvars) {
      if (n.hash == d.hash) *n.var = var;
    }
  }
  // These rows get no global pointer; the core finds them by hash.
  R_RegisterDvarTable(s_rProcessDvarDefs);
  R_RegisterPresentDvars();
  R_RegisterFrontEndDvars();
  R_RegisterDrawDvars();
  R_RegisterResourceDvars();
  // Before the window's feature choice, which reads the highest occlusion technique allowed.
  R_RegisterOcclusionSettings();
  R_RegisterHBAOSettings();
  FX_RegisterDvars();
  // A name's position is also the index tested against the thread count, so reordering the names
  // changes which switches start on. A missing name would leave a null pointer for the loop below
  // to hash.
  static const char* const kWorkerNames[R_WORKER_DVAR_COUNT] = {
      "r_smp_worker_thread0", "r_smp_worker_thread1", "r_smp_worker_thread2", "r_smp_worker_thread3",
      "r_smp_worker_thread4", "r_smp_worker_thread5", "r_smp_worker_thread6", "r_smp_worker_thread7",
  };
  // Registration and the choice of default happen together, once per switch, so a later change of
  // the core's setting does not reach these defaults by itself.
  for (int i = 0; i < R_WORKER_DVAR_COUNT; i++) r_smpWorkerThreads[i] = R_RegisterWorkerDvar(kWorkerNames[i], i);
}
