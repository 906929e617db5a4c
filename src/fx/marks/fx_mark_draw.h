#pragma once
// Drawing impact marks: three producers write the drawn marks' vertices and indices into the
// renderer's mark buffers, one continuous index stream each, and stamp the marks drawn.

#include <atomic>
#include <cstdint>

#include "core/math/math_types.h"
#include "fx/marks/fx_marks.h"

struct DObj;
struct EffectSystem;
struct FxFrame;
struct FxView;
struct Material;

struct MarkDrawRun {
  const Material* material;
  MarkSurfaceKey key;
  uint16_t* indexPointer;
  uint32_t indexCount;
};

struct DynMarkVertsJob {
  const std::atomic<uint32_t>* visibleStaticModels;  // most significant bit first; null: none visible
  uint32_t staticModelCount;
  EffectSystem* effects;
  MarkSystem* marks;
  uint32_t localClient;
  uint8_t marksOn;
  uint8_t staticModelMarksOn;
  uint8_t entityMarksOn;
};

// job: the effects' vertex-job record, which carries the system and its marks.
void FX_MarkVertsJob(const void* job);
void FX_SetupDynMarkVertsJob(int localClient, DynMarkVertsJob* job);
void FX_DynMarkVertsJob(const DynMarkVertsJob* job);
void FX_GenerateGlassMarkVerts(int localClient);
void FX_BindMarkJobs();
void FX_QueueMarkVertsJob(EffectSystem* system);

// The entity walk's callbacks; indexCount is the producer's running index count.
void FX_GenerateBrushEntityMarkVerts(MarkSystem* system, const FxView* view, int entityNumber, uint32_t* indexCount,
                                     uint8_t brushDrawByte, const FxFrame* pose);
void FX_GenerateRigidModelMarkVerts(MarkSystem* system, const FxView* view, int entityNumber, uint32_t* indexCount,
                                    uint16_t drawShort, uint8_t drawByte, uint32_t drawWord, const FxFrame* pose,
                                    const DObj* modelInstance);
void FX_GenerateEntityModelMarkVerts(MarkSystem* system, const FxView* view, int entityNumber, uint32_t* indexCount,
                                     uint16_t drawShort, uint8_t drawByte, uint32_t drawWord, DObj* modelInstance);
void FX_GenerateViewModelMarkVerts(MarkSystem* system, const FxView* view, uint32_t slot, uint32_t* indexCount,
                                   uint16_t drawShort, uint8_t drawByte, uint32_t drawWord, const DObj* modelInstance);

// No override: 0 for the u16 and u32, 127 for the u8.
constexpr uint8_t MARK_NO_BYTE_OVERRIDE = 127;
void FX_EmitMarkTriangles(MarkSystem* system, const Mark* mark, uint16_t firstVertex, uint16_t* indexPointer,
                          MarkDrawRun* run, uint16_t u16Override, uint8_t u8Override, uint32_t u32Override);
void FX_EmitMarkTriangleIndices(MarkSystem* system, uint16_t* runStart, uint32_t runCount, const uint16_t* indices);
