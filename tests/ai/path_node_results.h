#pragma once
// Path nodes in the script tests of path builtins and bot methods: a node argument, and the
// node or nodes a call returned.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_class.h"
#include "script/scr_variable.h"

namespace gsc_test {

inline Arg Node(uint32_t n) {
  return [n] { Scr_AddEntityNum(n, CLASS_NUM_PATHNODE); };
}

// The elements of an array result in index order: node numbers for nodes, values for integers;
// {-1} when the result is no array.
inline std::vector<int> Elements(const Result& r) {
  if (r.value.type != VAR_POINTER) return {-1};
  const uint32_t array = r.value.u.pointerValue;
  std::vector<std::pair<int, int>> keyed;
  for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
    const ScriptValue key = Scr_GetKeyValueOfName(Scr_GetChildName(array, c));
    const ScriptVariableUnion v = Scr_GetChildValue(array, c);
    int value = v.intValue;
    if (Scr_GetChildType(array, c) == VAR_POINTER) {
      const uint32_t ref = Scr_GetEntityRefFromObject(v.pointerValue);
      value = (ref >> 16) == CLASS_NUM_PATHNODE ? static_cast<int>(ref & 0xffff) : -2;
    }
    keyed.emplace_back(key.u.intValue, value);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<int> out;
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

inline std::vector<int> Sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

inline int NodeOf(const Result& r) {
  if (r.value.type != VAR_POINTER) return -1;
  const uint32_t ref = Scr_GetEntityRefFromObject(r.value.u.pointerValue);
  return (ref >> 16) == CLASS_NUM_PATHNODE ? static_cast<int>(ref & 0xffff) : -2;
}

}  // namespace gsc_test
