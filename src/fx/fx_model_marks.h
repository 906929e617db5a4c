#pragma once
// Impact marks on models, which follow a player's model instance when it is rebuilt.

#include <cstdint>

struct DObj;

// What a rebuild keeps of the old instance so that its marks can follow.
struct FxModelMarksSave {
  int32_t numModels;
};

// Not built yet: records the model list of the entity's current instance.
void FX_SaveModelMarks(FxModelMarksSave* save, const DObj* obj, int flag, int id);
// Not built yet: carries the entity's marks over to the new instance, or removes them without one.
void FX_TransferModelMarks(const FxModelMarksSave* save, int clientNum, int entityNum, DObj* obj, int flag, int id);
