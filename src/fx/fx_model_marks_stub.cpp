#include "fx/fx_model_marks.h"

// Not built yet: no model carries marks, so none are kept or carried over.
void FX_SaveModelMarks(FxModelMarksSave* save, const DObj*, int, int) { save->numModels = 0; }
void FX_TransferModelMarks(const FxModelMarksSave*, int, int, DObj*, int, int) {}
