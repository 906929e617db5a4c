#include "render/resources/r_resource_dvars.h"

#include <cfloat>
#include <climits>

#include "core/config/dvar.h"
#include "render/backend/r_dvar_table.h"
#include "render/resources/r_image.h"
#include "render/resources/r_image_stream.h"
#include "render/resources/r_shaders.h"

// Where the code that reads a variable gives it no domain it is unbounded, and no flags are 0.

// Texture quality, image streaming and the memory estimate.
static const RDvarDef s_imageDvarDefs[] = {
    {0xE6B7FE18, DVAR_TYPE_INT, {0}, 0, 3, nullptr, nullptr, 1},  // texture quality, world
    {0x74AC4725, DVAR_TYPE_INT, {0}, 0, 3, nullptr, nullptr, 1},  // texture quality, models
    {0x5AC2DFA2, DVAR_TYPE_INT, {0}, 0, 3, nullptr, nullptr, 1},  // texture quality, category 8
    {0x723BC97A, DVAR_TYPE_INT, {0}, 0, 1, nullptr, nullptr, 1},  // water and category 11 drop
    {0x2F6F0B0F, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 1},  // budgets follow video memory
    {0xA616FEE4, DVAR_TYPE_INT, {50}, 0, 200, nullptr, nullptr, 1},  // stream throttle, ms
    {0xFD7E2506, DVAR_TYPE_FLOAT, {0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // usable share of video memory
};

// Shader pre-upload queues and the sun visibility query.
static const RDvarDef s_shaderDvarDefs[] = {
    {0x2950CB6D, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // queue materials for upload
    {0x49A44AFB, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // queue fast-file materials for upload
    {0xF913E44E, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},  // sun visibility query
};

// Post effects: film grading, depth of field and the lens, distance fade, motion blur,
// tessellation distances and the light sets' ambient occlusion.
static const char* const s_postEnum0[] = {"Off", "On", "Force Disable", nullptr};
static const char* const s_postEnum1[] = {"Disabled", "Fade To Color", "Fade To Desaturated", nullptr};
static const char* const s_postEnum2[] = {"Off", "On, script-enabled ents only", "On, all ents", "On, all but script-disabled ents", nullptr};
static const char* const s_postEnum3[] = {"Low", "Med", "High", nullptr};
static const RDvarDef s_postDvarDefs[] = {
    {0xB460D96C, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},  // film override
    {0x43946F25, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // film enable
    {0x0AAE4DCD, DVAR_TYPE_FLOAT, {0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // film value 0
    {0x50BF6B86, DVAR_TYPE_FLOAT, {1.4}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // film value 1
    {0x53526679, DVAR_TYPE_FLOAT, {0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // film value 2
    {0x2969B5A5, DVAR_TYPE_FLOAT, {0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // film value 3
    {0x4A53348E, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // film invert
    {0xEB5AAD8F, DVAR_TYPE_VEC3, {0.7, 0.85, 1}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // film dark tint
    {0x3BFACB8E, DVAR_TYPE_VEC3, {0.9, 1, 0.9}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // film mid tint
    {0xFA2D0F05, DVAR_TYPE_VEC3, {1.1, 1.05, 0.85}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // film light tint
    {0xAF58BDEB, DVAR_TYPE_FLOAT, {0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // film value 2 curve
    {0x48045574, DVAR_TYPE_FLOAT, {0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // film value 1 scale
    {0x370C36DF, DVAR_TYPE_FLOAT, {0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // film value 0 offset
    {0x9B8DB4A0, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 0},  // three tints
    {0x45CB3517, DVAR_TYPE_FLOAT, {0}, -0.99, 0.99, nullptr, nullptr, 1},  // black level
    {0xABA480A2, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},  // black level applies
    {0x93129458, DVAR_TYPE_ENUM, {0}, 0, 0, s_postEnum0, nullptr, 4},  // depth of field mode
    {0x58E082E5, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 68},  // scene depth of field
    {0x54A02C66, DVAR_TYPE_FLOAT, {2}, 0, 128, nullptr, nullptr, 0},
    {0x20C0B129, DVAR_TYPE_FLOAT, {8}, 0, 128, nullptr, nullptr, 0},
    {0xDED03624, DVAR_TYPE_FLOAT, {10}, 0, 50000, nullptr, nullptr, 0},
    {0xB2477B8B, DVAR_TYPE_FLOAT, {60}, 0, 50000, nullptr, nullptr, 0},
    {0x4C53F161, DVAR_TYPE_FLOAT, {1000}, 0, 150000, nullptr, nullptr, 0},
    {0xF0F8FD4E, DVAR_TYPE_FLOAT, {7000}, 0, 150000, nullptr, nullptr, 0},
    {0x4209E975, DVAR_TYPE_FLOAT, {6}, 4, 10, nullptr, nullptr, 0},
    {0xCFE09D08, DVAR_TYPE_FLOAT, {1.8}, 0, 10, nullptr, nullptr, 0},
    {0x3BDFBC2F, DVAR_TYPE_FLOAT, {43.2}, 1.6, 87.91, nullptr, nullptr, 0},  // film diagonal, mm
    {0xE306A8AB, DVAR_TYPE_FLOAT, {6}, 0, 25, nullptr, nullptr, 0},  // nearest focus distance
    {0xF746496A, DVAR_TYPE_FLOAT, {12}, 4, 32, nullptr, nullptr, 0},  // lens value 3
    {0x63D95440, DVAR_TYPE_FLOAT, {22}, 0.125, 512, nullptr, nullptr, 0},
    {0x02C0FEA9, DVAR_TYPE_FLOAT, {29.301}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},
    {0x232AC0A2, DVAR_TYPE_FLOAT, {64}, 0.125, 512, nullptr, nullptr, 0},
    {0xDDD75E4B, DVAR_TYPE_FLOAT, {20}, 0, 100, nullptr, nullptr, 0},
    {0xF2713A71, DVAR_TYPE_FLOAT, {8}, 0, 512, nullptr, nullptr, 0},  // idle f-number
    {0xF2D4AFA7, DVAR_TYPE_FLOAT, {0.03}, 0.0001, 1, nullptr, nullptr, 0},  // circle of confusion, mm
    {0x6157CAC4, DVAR_TYPE_VEC4, {1.5, 8, 2, 2}, 0.01, 32, nullptr, nullptr, 0},  // idle lens speeds
    {0x7FAF9F8B, DVAR_TYPE_VEC4, {8, 12, 2, 2}, 0.01, 32, nullptr, nullptr, 0},  // aim-down-sight lens speeds
    {0x9A96DC14, DVAR_TYPE_FLOAT, {1.4}, 0, 512, nullptr, nullptr, 0},  // smallest f-number
    {0x961B7ADA, DVAR_TYPE_FLOAT, {22}, 0, 512, nullptr, nullptr, 0},  // largest f-number
    {0x17357686, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // depth of field allowed
    {0x552AFDFC, DVAR_TYPE_ENUM, {0}, 0, 0, s_postEnum1, nullptr, 68},  // distance fade mode
    {0xA4B2C907, DVAR_TYPE_FLOAT, {1000}, 0, 10000, nullptr, nullptr, 68},  // distance fade far
    {0x9E413BE9, DVAR_TYPE_FLOAT, {400}, 0, 10000, nullptr, nullptr, 68},  // distance fade near
    {0x0463BCD6, DVAR_TYPE_COLOR, {0, 0, 0, 0}, 0, 0, nullptr, nullptr, 68},  // distance fade colour
    {0x84C6C8DD, DVAR_TYPE_FLOAT, {0}, -4, 4, nullptr, nullptr, 68},  // distance fade value
    {0x69138640, DVAR_TYPE_FLOAT, {1}, -4, 4, nullptr, nullptr, 68},  // distance fade value
    {0xB9A3BF0C, DVAR_TYPE_FLOAT, {1}, -4, 4, nullptr, nullptr, 68},  // distance fade value
    {0x99E46E41, DVAR_TYPE_FLOAT, {0.5}, -20, 20, nullptr, nullptr, 0},
    {0x030CA030, DVAR_TYPE_FLOAT, {1}, 0, 100, nullptr, nullptr, 0},
    {0xA5DFB667, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 0},
    {0xA3B83C53, DVAR_TYPE_FLOAT, {1}, 0, 10, nullptr, nullptr, 0},
    {0xBB8AD66E, DVAR_TYPE_FLOAT, {0.0625}, 0, 1, nullptr, nullptr, 0},
    {0xE640C772, DVAR_TYPE_FLOAT, {0.2}, 0, 1, nullptr, nullptr, 68},
    {0x544FC6DF, DVAR_TYPE_FLOAT, {0.225}, 0, 0.5, nullptr, nullptr, 68},
    {0xDED00F77, DVAR_TYPE_FLOAT, {0.2}, 0, 1, nullptr, nullptr, 68},
    {0xABCCE045, DVAR_TYPE_FLOAT, {1}, 0, 10, nullptr, nullptr, 68},
    {0xC75B8576, DVAR_TYPE_VEC3, {0.05, 1, 0.75}, 0, 1, nullptr, nullptr, 4},
    {0xA408A370, DVAR_TYPE_ENUM, {0}, 0, 0, s_postEnum2, nullptr, 68},  // object motion blur
    {0x2AEE56EC, DVAR_TYPE_ENUM, {2}, 0, 0, s_postEnum3, nullptr, 4},  // motion blur samples
    {0xE9C4BEBF, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 0},  // reprojection with the full prepass
    {0x15E30FFB, DVAR_TYPE_FLOAT, {0.5}, -2, 2, nullptr, nullptr, 68},  // eye motion factor
    {0xF385173B, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 68},  // tessellation override
    {0x738766BA, DVAR_TYPE_FLOAT, {60}, 0, 200, nullptr, nullptr, 65604},  // tessellation factor
    {0xFE9D7472, DVAR_TYPE_FLOAT, {320}, 0, 10000, nullptr, nullptr, 65604},  // tessellation cut-off falloff
    {0x2080DA44, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},  // ambient occlusion diminish lock
    {0xBDA0CDD5, DVAR_TYPE_FLOAT, {1}, 0, 1000, nullptr, nullptr, 68},  // ambient occlusion diminish
    {0x1A0C389C, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},  // occlusion lock
    {0x88BF9EB5, DVAR_TYPE_FLOAT, {3}, 0, 8, nullptr, nullptr, 0},  // ssao strength
    {0x6D6C50E7, DVAR_TYPE_FLOAT, {1}, 0, 16, nullptr, nullptr, 0},  // ssao power
    {0xCF206A96, DVAR_TYPE_FLOAT, {36}, 0, 100, nullptr, nullptr, 0},  // ssao width
    {0xA93416C6, DVAR_TYPE_FLOAT, {0.25}, 0, 10, nullptr, nullptr, 0},  // ssao gap falloff
    {0xB36FCF56, DVAR_TYPE_FLOAT, {0.05}, 0, 1, nullptr, nullptr, 0},  // ssao gradient falloff
    {0x54580A2B, DVAR_TYPE_FLOAT, {2500}, 1, 10000, nullptr, nullptr, 0},  // ssao fade depth
    {0xC5051EB2, DVAR_TYPE_FLOAT, {2500}, 0, 10000, nullptr, nullptr, 0},  // ssao reject depth
    {0xC9C362CC, DVAR_TYPE_FLOAT, {0.5}, 0, 1, nullptr, nullptr, 0},  // hemispherical occlusion strength
    {0xF241ECF6, DVAR_TYPE_FLOAT, {1}, 0, 16, nullptr, nullptr, 0},  // hemispherical occlusion power
    {0x47ADF8F6, DVAR_TYPE_FLOAT, {0.5}, 0.001, 10, nullptr, nullptr, 0},  // hemispherical occlusion rejection falloff
    {0x881614BD, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 68},  // art fog disable
};

void R_RegisterImageStreamingDvars() {
  R_RegisterDvarTable(s_imageDvarDefs);
  R_RegisterStreamDvars();
}
void R_RegisterShaderDvars() { R_RegisterDvarTable(s_shaderDvarDefs); }
void R_RegisterPostDvars() { R_RegisterDvarTable(s_postDvarDefs); }

void R_RegisterResourceDvars() {
  R_RegisterImageStreamingDvars();
  R_RegisterImageDvars();
  R_RegisterShaderObjectDvars();
  R_RegisterShaderDvars();
  R_RegisterPostDvars();
}
