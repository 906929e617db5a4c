#pragma once
// Emptying the script string table between tests. The table also holds the settings' texts and
// the engine never empties it while settings live: the texts are carried over, or a string
// setting registered before the reset reads whatever string is made in its old place next.

#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/com_intern.h"
#include "script/scr_stringlist_local.h"

inline void TestResetScriptStrings() {
  struct Kept {
    Dvar* dvar;
    const char* old[3];  // compared only, to keep the slots that shared a text sharing one
    std::string text[3];
  };
  std::vector<Kept> kept;
  Dvar_ForEach(
      [](Dvar* dvar, void* list) {
        if (dvar->type != DVAR_TYPE_STRING) return;
        Kept k{dvar, {dvar->current.string, dvar->latched.string, dvar->reset.string}, {}};
        for (int i = 0; i < 3; i++) k.text[i] = k.old[i] ? k.old[i] : "";
        static_cast<std::vector<Kept>*>(list)->push_back(k);
      },
      &kept);
  SL_ResetForTest();
  for (const Kept& k : kept) {
    DvarValue* slots[3] = {&k.dvar->current, &k.dvar->latched, &k.dvar->reset};
    for (int i = 0; i < 3; i++) {
      int same = 0;
      while (same < i && k.old[same] != k.old[i]) same++;
      if (same < i) {
        slots[i]->string = slots[same]->string;
      } else if (k.old[i]) {
        slots[i]->string = Com_InternString(k.text[i].c_str());
      }
    }
  }
}
