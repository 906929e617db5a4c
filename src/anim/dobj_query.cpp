/*
 * Answers questions about an instance by walking its models in order and adding up their bone
 * counts, since an instance numbers its bones as the models' bones laid end to end. Name lookups
 * search the models, and two of them keep their result in a byte owned by the caller. Parents,
 * names, bone sets and hit box records convert between model and instance numbers with the same
 * running base. Hidden bones are left out when hit boxes are collected and when bind-pose bounds
 * are built. The instance itself is only read.
 */
#include "anim/dobj_query.h"

#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "anim/xmodel_collision.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "render/frontend/r_lod.h"
#include "script/scr_stringlist.h"

namespace {

// Accepts a null instance, which is why most queries call it before touching a model.
bool DObj_HasModels(const DObj* dobj) { return dobj && dobj->models && dobj->numModels > 0; }

// First match of the name in models [first, last) whose base is above afterBone.
int DObj_SearchModels(const DObj* dobj, uint32_t name, int firstModel, int afterBone, const char* modelName) {
  if (!DObj_HasModels(dobj)) return DOBJ_NO_BONE;
  int base = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    // A start bone skips whole models, not single bones. With models of 20 and 15 bones and
    // afterBone 4, model 0 has base 0 and is passed over, and the search begins at model 1 with
    // base 20. A second match inside the start bone's own model is therefore not reported.
    const bool eligible = m >= firstModel && (afterBone == DOBJ_NO_START_BONE || base > afterBone) &&
                          (!modelName || I_stricmp(model->name, modelName) == 0);
    uint8_t index = DOBJ_NO_BONE;
    if (eligible && XModel_GetBoneIndex(model, name, base, &index)) return index;
    // The base must grow for skipped models too, or later bones would get wrong instance numbers.
    base += model->numBones;
  }
  return DOBJ_NO_BONE;
}

// The byte has three states: DOBJ_NO_START_BONE (254) means not searched yet, anything above it is
// a remembered miss, and a lower value is a bone to check. A miss is not searched again until the
// caller resets the byte to 254.
bool DObj_CachedLookup(const DObj* dobj, uint32_t name, int firstModel, uint8_t* cachedIndex) {
  if (*cachedIndex > DOBJ_NO_START_BONE) return false;
  if (!DObj_HasModels(dobj)) {
    *cachedIndex = DOBJ_NO_BONE;
    return false;
  }
  // A cached bone counts only while it still has the wanted name and does not lie before
  // firstModel, so a byte left from another model list leads to a new search. With firstModel 1 at
  // base 20, a cached 12 is rejected even if its name matches.
  if (*cachedIndex < dobj->numBones && DObj_GetBoneNameId(dobj, *cachedIndex) == name &&
      DObj_GetModelBoneBase(dobj, firstModel) <= *cachedIndex) {
    return true;
  }
  *cachedIndex = static_cast<uint8_t>(DObj_SearchModels(dobj, name, firstModel, DOBJ_NO_START_BONE, nullptr));
  return *cachedIndex != DOBJ_NO_BONE;
}

const XModel* DObj_FindRegisteredModel(const char* name) {
  return static_cast<const XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, name, 0));
}

}  // namespace

// Compares pointers, so a different model with the same name is not a part. A null or
// non-composite first argument gives false.
bool DObj_IsPartOf(const XModel* composite, const XModel* model) {
  if (!composite || !(composite->flags & XMODEL_FLAG_COMPOSITE) || !composite->parts) return false;
  for (int i = 0; i < composite->numParts; ++i) {
    if (composite->parts[i] == model) return true;
  }
  return false;
}

bool DObj_GetBoneIndex(const DObj* dobj, uint32_t name, uint8_t* cachedIndex) {
  return DObj_CachedLookup(dobj, name, 0, cachedIndex);
}

bool DObj_HasBoneInModelsFrom(const DObj* dobj, uint32_t name, int firstModel, uint8_t* cachedIndex) {
  return DObj_CachedLookup(dobj, name, firstModel, cachedIndex);
}

int DObj_FindBoneAfter(const DObj* dobj, uint32_t name, int afterBone) {
  return DObj_SearchModels(dobj, name, 0, afterBone, nullptr);
}

int DObj_FindBoneAfterInModel(const DObj* dobj, const char* modelName, uint32_t name, int afterBone) {
  return DObj_SearchModels(dobj, name, 0, afterBone, modelName);
}

// Searches backwards, so when several models have the bone the one added last answers, unlike
// DObj_GetBoneIndex, which takes the first.
int DObj_FindBoneFromLast(const DObj* dobj, uint32_t name) {
  if (!DObj_HasModels(dobj)) return DOBJ_NO_BONE;
  for (int m = dobj->numModels - 1; m >= 0; --m) {
    uint8_t index = DOBJ_NO_BONE;
    if (XModel_GetBoneIndex(dobj->models[m], name, DObj_GetModelBoneBase(dobj, m), &index)) return index;
  }
  return DOBJ_NO_BONE;
}

int DObj_FindBoneInNamedModel(const DObj* dobj, const char* modelName, uint32_t name) {
  if (!DObj_HasModels(dobj) || !modelName) return DOBJ_NO_BONE;
  const XModel* named = DObj_FindRegisteredModel(modelName);
  const bool composite = named && (named->flags & XMODEL_FLAG_COMPOSITE);
  for (int m = dobj->numModels - 1; m >= 0; --m) {
    const XModel* model = dobj->models[m];
    // The instance holds the parts of a composite under their own names, so a composite is matched
    // by its part list and any other model by name, ignoring case.
    if (composite ? !DObj_IsPartOf(named, model) : I_stricmp(model->name, modelName) != 0) continue;
    uint8_t index = DOBJ_NO_BONE;
    if (XModel_GetBoneIndex(model, name, DObj_GetModelBoneBase(dobj, m), &index)) return index;
  }
  return DOBJ_NO_BONE;
}

int DObj_GetParentBone(const DObj* dobj, int bone) {
  if (!DObj_HasModels(dobj) || bone < 0 || bone >= dobj->numBones) return DOBJ_NO_BONE;
  int base = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    if (bone < base + model->numBones) {
      const int mb = bone - base;
      // A model's root bones have no entry in parentList; their parent is the bone the whole model
      // is attached to, already in instance numbers.
      if (mb < model->numRootBones) return DObj_GetModelParentBones(dobj)[m];
      // parentList starts at the first non-root bone and stores the distance back to the parent.
      // For bone 25 in a model with base 20 and one root bone, mb is 5, so entry 4 is read; a
      // distance of 2 gives parent 23.
      return model->parentList ? bone - model->parentList[mb - model->numRootBones] : DOBJ_NO_BONE;
    }
    base += model->numBones;
  }
  return DOBJ_NO_BONE;
}

// Returns 0 for a bone out of range, a model without names or an instance without models, so
// callers can treat 0 as no name.
uint32_t DObj_GetBoneNameId(const DObj* dobj, int bone) {
  if (!DObj_HasModels(dobj) || bone < 0 || bone >= dobj->numBones) return 0;
  int base = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    if (bone < base + model->numBones) return model->boneNames ? model->boneNames[bone - base] : 0;
    base += model->numBones;
  }
  return 0;
}

// Gives an empty string, not null, when the index is out of range or the model has no parent bone
// or name.
const char* DObj_GetModelParentBoneName(const DObj* dobj, int modelIndex) {
  if (!DObj_HasModels(dobj) || modelIndex < 0 || modelIndex >= dobj->numModels) return "";
  const int parent = DObj_GetModelParentBones(dobj)[modelIndex];
  if (parent == DOBJ_NO_BONE) return "";
  const uint32_t name = DObj_GetBoneNameId(dobj, parent);
  return name ? SL_ConvertToString(name) : "";
}

// Steps through the bones at or below a given bone. The bone is in model numbers while index is in
// instance numbers, and index carries the position from call to call: start it at
// DOBJ_NO_START_BONE and repeat until false, which leaves it unchanged.
bool XModel_GetBoneIndexAfter(const XModel* model, int bone, int base, uint8_t* index) {
  const int numBones = model->numBones;
  // Resumes one past the last hit, turned back into model numbers: index 24 with base 20 goes on
  // at model bone 5.
  int from = *index == DOBJ_NO_START_BONE ? 0 : *index - base + 1;
  for (int b = from < 0 ? 0 : from; b < numBones; ++b) {
    // Walk b up its parents until it reaches bone or a root.
    int walk = b;
    // Parents have lower numbers than their children, so once walk drops below bone it can no
    // longer meet it. With bone 3, b 5 and a distance of 2, walk becomes 3 and b is reported.
    while (walk > bone && walk >= model->numRootBones && model->parentList) {
      const int offset = model->parentList[walk - model->numRootBones];
      // A distance of zero or less would keep walk in place or move it up, and the loop might not
      // end.
      if (offset <= 0) break;
      walk -= offset;
    }
    if (walk == bone) {
      *index = static_cast<uint8_t>(base + b);
      return true;
    }
  }
  return false;
}

XModel* DObj_GetFirstModel(const DObj* dobj) { return DObj_HasModels(dobj) ? dobj->models[0] : nullptr; }

const char* DObj_GetFirstModelName(const DObj* dobj) { return DObj_HasModels(dobj) ? dobj->models[0]->name : ""; }

int DObj_GetNumRootBones(const DObj* dobj) { return DObj_HasModels(dobj) ? dobj->models[0]->numRootBones : 0; }

// For bone counts 20 and 15, indices 0, 1 and 2 give 0, 20 and 35; an index past the last model
// gives the total. The instance must not be null here.
int DObj_GetModelBoneBase(const DObj* dobj, int modelIndex) {
  int base = 0;
  for (int m = 0; m < modelIndex && m < dobj->numModels; ++m) base += dobj->models[m]->numBones;
  return base;
}

int DObj_GetModelIndex(const DObj* dobj, const XModel* model) {
  if (!DObj_HasModels(dobj)) return -1;
  for (int m = 0; m < dobj->numModels; ++m) {
    if (dobj->models[m] == model) return m;
  }
  return -1;
}

int DObj_FindModelByName(const DObj* dobj, const char* name, int startIndex) {
  if (!DObj_HasModels(dobj) || !name) return -1;
  const XModel* named = DObj_FindRegisteredModel(name);
  // A composite is found through its first part, so the returned index is that part's place in the
  // instance, not an entry with the composite's name.
  const XModel* firstPart =
      named && (named->flags & XMODEL_FLAG_COMPOSITE) && named->parts && named->numParts ? named->parts[0] : nullptr;
  for (int m = startIndex < 0 ? 0 : startIndex; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    if (firstPart ? model == firstPart : I_stricmp(model->name, name) == 0) return m;
  }
  return -1;
}

bool DObj_IsModelIgnoringCollision(const DObj* dobj, int modelIndex) {
  // The mask has one bit per model, so a mask of 5 means models 0 and 2. From model 32 on the
  // answer is false, and the range test also keeps the shift valid.
  return modelIndex >= 0 && modelIndex < 32 && (dobj->ignoreCollision >> modelIndex & 1u);
}

uint32_t DObj_GetContents(const DObj* dobj) {
  uint32_t contents = 0;
  if (!DObj_HasModels(dobj)) return 0;
  for (int m = 0; m < dobj->numModels; ++m) contents |= XModel_GetContents(dobj->models[m]);
  return contents;
}

// Like the bounds and the physics shape, this comes from the first model alone; attached models do
// not contribute.
PhysPreset* DObj_GetPhysPreset(const DObj* dobj) {
  return DObj_HasModels(dobj) ? XModel_GetPhysPreset(dobj->models[0]) : nullptr;
}

void DObj_GetBounds(const DObj* dobj, XModelBounds* out) {
  if (DObj_HasModels(dobj)) {
    XModel_GetBounds(dobj->models[0], out);
  } else {
    *out = {};
  }
}

PhysCollmap* DObj_GetPhysicsShapeData(const DObj* dobj) {
  return DObj_HasModels(dobj) ? XModel_GetPhysCollmap(dobj->models[0]) : nullptr;
}

// Fills one pointer per instance bone, so records needs room for numBones entries. Bones of a
// model without hit boxes get null rather than being skipped, which keeps the array index equal to
// the bone number.
void DObj_GetBoneBoundsRecords(const DObj* dobj, const XModelHitBox** records) {
  int bone = 0;
  for (int m = 0; DObj_HasModels(dobj) && m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    for (int mb = 0; mb < model->numBones && bone < dobj->numBones; ++mb) {
      records[bone++] = model->hitBoxes ? &model->hitBoxes[mb] : nullptr;
    }
  }
}

// A cube around the origin with the radius as half size on each axis, so it contains the sphere of
// that radius.
void DObj_GetRadiusBox(const DObj* dobj, XModelBounds* box) {
  const float r = dobj->radius;
  *box = {{0.0f, 0.0f, 0.0f}, {r, r, r}};
}

void DObj_GetHitBoxBones(const DObj* dobj, uint32_t* bones) {
  std::memset(bones, 0, 8 * sizeof(uint32_t));
  if (!DObj_HasModels(dobj)) return;
  int base = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    if (model->hitBoxes && !DObj_IsModelIgnoringCollision(dobj, m)) {
      for (int mb = 0; mb < model->numBones && base + mb < dobj->numBones; ++mb) {
        const int bone = base + mb;
        // A zero radius marks a bone without a usable box. Boxes of hidden bones are left out as
        // well.
        if (model->hitBoxes[mb].radiusSq != 0.0f && !DObj_TestBone(dobj->hidePartBits, bone)) DObj_SetBone(bones, bone);
      }
    }
    base += model->numBones;
  }
  // Ancestors are added last, once all models have set their bits, because a bone's parent can lie
  // in another model.
  DObj_GetHierarchyBits(dobj, bones);
}

namespace {

// The level's 256-bit set of the model's bones, shifted to the instance's numbering.
void DObj_OrShiftedLodBones(const XModel* model, int lod, int base, uint32_t* bones) {
  uint32_t set[8];
  std::memcpy(set, model->lods[lod].surfsData, sizeof(set));
  // Moves the set bit by bit because base need not be a multiple of 32: model bone 3 with base 20
  // becomes bit 23. Bits that would land at 256 or above are dropped, as the set has only eight
  // words.
  for (int mb = 0; mb < model->numBones && base + mb < 256; ++mb) {
    if (DObj_TestBone(set, mb)) DObj_SetBone(bones, base + mb);
  }
}

// Returns the number of surfaces in the chosen levels. A negative level for the first model means
// nothing is chosen for the whole instance, so the set stays empty and the other levels are not
// read. The lods array needs an entry for each model.
int DObj_LodBones(const DObj* dobj, uint32_t* bones, const int8_t* lods, bool withCollision) {
  std::memset(bones, 0, 8 * sizeof(uint32_t));
  if (!DObj_HasModels(dobj) || lods[0] < 0) return 0;
  int surfaces = 0, base = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    const int lod = lods[m];
    if (lod >= 0 && lod < XMODEL_LOD_COUNT) {
      DObj_OrShiftedLodBones(model, lod, base, bones);
      surfaces += model->lods[lod].numsurfs;
    }
    // The collision level adds bones even when the model's own level is none, but its surfaces are
    // not counted.
    if (withCollision && model->collisionLod >= 0 && model->collisionLod < XMODEL_LOD_COUNT) {
      DObj_OrShiftedLodBones(model, model->collisionLod, base, bones);
    }
    base += model->numBones;
  }
  return surfaces;
}

}  // namespace

int DObj_GetLodBones(const DObj* dobj, uint32_t* bones, const int8_t* lods) { return DObj_LodBones(dobj, bones, lods, false); }

int DObj_GetLodBonesWithCollision(const DObj* dobj, uint32_t* bones, const int8_t* lods) {
  return DObj_LodBones(dobj, bones, lods, true);
}

void DObj_GetLods(const DObj* dobj, const float* viewOrigin, int8_t* lods) {
  if (!DObj_HasModels(dobj)) return;
  const R_LodSettings& r = g_lodSettings;
  float dx = r.viewPos[0] - viewOrigin[0], dy = r.viewPos[1] - viewOrigin[1], dz = r.viewPos[2] - viewOrigin[2];
  // One distance serves the whole instance; models differ only through the ramp of their class and
  // their own level distances.
  const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    const int ramp = model->lodClass < R_LOD_RAMP_COUNT ? model->lodClass : 0;
    // The ramp scales and then offsets the distance: 100 with a ramp of 2 and 10 gives 210, which
    // is then multiplied by each of the two factors. A class outside the table uses ramp 0.
    const float d = dist * r.ramps[ramp][0] + r.ramps[ramp][1];
    lods[m] = static_cast<int8_t>(XModel_GetLodForDist(model, d * r.lodFactors[0], d * r.lodFactors[1]));
  }
}

void DObj_GetVisibleBaseBounds(const DObj* dobj, float* centre, float* halfSize) {
  float mins[3] = {0, 0, 0}, maxs[3] = {0, 0, 0};
  bool any = false;
  const XModel* model = DObj_GetFirstModel(dobj);
  if (model && model->hitBoxes && model->baseMats) {
    for (int b = 0; b < model->numBones && b < dobj->numBones; ++b) {
      const XModelHitBox& box = model->hitBoxes[b];
      // A box that is flat on any axis is left out, not just one with no size at all.
      if (DObj_TestBone(dobj->hidePartBits, b) || box.halfSize[0] == 0.0f || box.halfSize[1] == 0.0f ||
          box.halfSize[2] == 0.0f) {
        continue;
      }
      DObjAnimMat m = {};
      std::memcpy(m.quat, model->baseMats[b].quat, sizeof(m.quat));
      std::memcpy(m.trans, model->baseMats[b].trans, sizeof(m.trans));
      DObj_SetTransWeight(&m);
      float c[3], h[3];
      // Without rotation the box only needs moving. A quaternion with w near -1 is the same
      // rotation but fails this test; it takes the general branch and gets the same box.
      const bool identity = std::fabs(m.quat[0]) < 1.0000001e-6f && std::fabs(m.quat[1]) < 1.0000001e-6f &&
                            std::fabs(m.quat[2]) < 1.0000001e-6f && std::fabs(m.quat[3] - 1.0f) < 1.0000001e-6f;
      if (identity) {
        for (int i = 0; i < 3; ++i) {
          c[i] = box.centre[i] + m.trans[i];
          h[i] = box.halfSize[i];
        }
      } else {
        DObj_RotateVector(&m, box.centre, c);
        for (int i = 0; i < 3; ++i) c[i] += m.trans[i];
        // Half sizes through the absolute rotation matrix.
        for (int i = 0; i < 3; ++i) h[i] = 0.0f;
        // Each turned axis adds its absolute share to the half sizes, giving the smallest upright
        // box around the rotated one. Half sizes 4, 1, 2 turned 90 degrees about z become 1, 4, 2.
        for (int axis = 0; axis < 3; ++axis) {
          float unit[3] = {0, 0, 0}, col[3];
          unit[axis] = 1.0f;
          DObj_RotateVector(&m, unit, col);
          for (int i = 0; i < 3; ++i) h[i] += std::fabs(col[i]) * box.halfSize[axis];
        }
      }
      for (int i = 0; i < 3; ++i) {
        const float lo = c[i] - h[i], hi = c[i] + h[i];
        // The first box sets both limits whatever their start values; otherwise the zeros would
        // pull the origin into the bounds. One box with centre 10 and half size 2 gives 8 to 12.
        if (!any || lo < mins[i]) mins[i] = lo;
        if (!any || hi > maxs[i]) maxs[i] = hi;
      }
      any = true;
    }
  }
  for (int i = 0; i < 3; ++i) {
    centre[i] = any ? 0.5f * (mins[i] + maxs[i]) : 0.0f;
    // With no usable box the centre is the origin and the half size is XMODEL_EMPTY_HALF_SIZE, so
    // callers get defined values even for a null instance.
    halfSize[i] = any ? 0.5f * (maxs[i] - mins[i]) : XMODEL_EMPTY_HALF_SIZE;
  }
}
