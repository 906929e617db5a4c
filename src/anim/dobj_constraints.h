#pragma once
// Bone constraint rigs shared by the instances of one model list: reach, reach with a pole and
// driven bones, solved in passes inside the skeleton computation.

#include <cstdint>

struct DObj;
struct XModel;

constexpr int CONSTRAINT_SETUP_COUNT = 64;
constexpr int CONSTRAINT_MAX_MODELS = 24;
constexpr int CONSTRAINT_MAX_RECORDS = 8;
constexpr int CONSTRAINT_MAX_REFS = 10;
constexpr uint32_t CONSTRAINT_DISABLE_HASH = 0xD18B6A59;  // off by default

constexpr uint32_t CONSTRAINT_REACH = 1;
constexpr uint32_t CONSTRAINT_REACH_POLE = 2;
constexpr uint32_t CONSTRAINT_DRIVEN = 6;

// c0..c7, then the distance scale and offset.
struct ConstraintCurve {
  float c[8];
  float scale;
  float offset;
};

struct ConstraintRecord {
  uint32_t type;
  uint8_t numChain;
  uint8_t numRefs;
  uint8_t chain[4];
  uint8_t refs[CONSTRAINT_MAX_REFS];
  float offset[3];
  float pole[3];
  uint32_t writes[8];
  uint32_t needs[8];
  float bentRot[2][4];
  float straightRot[2][4];
  ConstraintCurve bendCurve;
  ConstraintCurve extendCurve;
  const uint32_t* program;
  uint32_t programWords;  // words from program to the end of the model's programs
  uint8_t drivenParent;
  uint8_t driverParents[CONSTRAINT_MAX_REFS];
};

struct ConstraintSetup {
  uint8_t numBones;
  uint8_t parents[256];
  uint8_t numRecords;
  uint8_t passEnds[CONSTRAINT_MAX_RECORDS + 1];
  ConstraintRecord records[CONSTRAINT_MAX_RECORDS];
  uint32_t passBones[CONSTRAINT_MAX_RECORDS + 1][8];
  const XModel* models[CONSTRAINT_MAX_MODELS];
  uint16_t numModels;
  uint16_t refCount;
};

// The shared setup for the instance's model list, none when no model needs one.
ConstraintSetup* DObj_CreateConstraintSetup(DObj* dobj);
// Drops one reference of a setup (none is ignored).
void DObj_ReleaseConstraintSetup(ConstraintSetup* setup);
// Adds what the solvers read to a request that meets what they write.
void Constraint_AddInputBones(uint32_t* requested, const ConstraintSetup* setup);
// Runs the records of a pass (none for pass 0) and names the bones to compose after it; false
// when there is no such pass.
bool Constraint_SolvePass(DObj* dobj, int pass, const uint32_t* requested, uint32_t* outBones);
// True unless the disabling setting is on.
bool Constraint_Enabled();
// The parts, for tests.
bool Constraint_SchedulePasses(ConstraintSetup* setup);
// links: chain bone k + 1 in chain bone k's frame; a, b: local rotations of chain bones 1 and 2.
void Constraint_FitInverseReach(const float links[3][3], const float a[2][4], const float b[2][4], ConstraintCurve* out);
void Constraint_SolveReach(DObj* dobj, const ConstraintRecord& record);
void Constraint_SolveReachWithPole(DObj* dobj, const ConstraintRecord& record);
void Constraint_SolveDriven(DObj* dobj, const ConstraintRecord& record);
// Setups in use, for tests.
int Constraint_GetUsedSetupCount();
