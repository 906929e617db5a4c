#include "anim/dobj_skel.h"

// Not built yet: no skeleton is computed, so no bone is found and no matrix exists.
bool DObj_GetBoneIndex(const DObj*, uint32_t, uint8_t* index) {
  *index = 255;
  return false;
}
const DObjSkelMat* DObj_GetSkelMatrices(const DObj*) { return nullptr; }
bool DObj_IsSkeletonCurrent(const DObj*, uint32_t) { return false; }
int DObj_IsBoneCalculated(const DObj*, int) { return 0; }
int DObj_GetSkeletonSize(const DObj*) { return 0; }
void DObj_AttachSkeleton(DObj*, void*, uint32_t) {}
int DObj_SkelQuery(const DObj*, void*) { return 0; }
int DObj_ModelQuery(const DObj*, int) { return 0; }
void DObj_AnimQuery(DObj*, int) {}
void DObj_AnimQuery2(DObj*, int, int) {}
