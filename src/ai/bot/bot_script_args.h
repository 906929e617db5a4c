#pragma once
// How the bot builtins read their arguments: each reader checks the value (its type, a finite
// number, a word of its table) and raises the wordless script error otherwise, returning false
// (or null) when the error returns. Server thread only.

#include <cstdint>

struct BotBrain;
struct GameEntity;
struct PathNode;

namespace bot_args {

// Raises the script error; false.
bool Refuse();
// The brain of a method's self: an entity with a client or an agent record that is a bot or an
// agent.
BotBrain* SelfBrain(uint32_t entref);
bool NeedArgs(uint32_t count);
const char* StringArg(uint32_t i);
bool IntArg(uint32_t i, int32_t* out);
bool FloatArg(uint32_t i, float* out);
bool VectorArg(uint32_t i, float* out);
// The index of the word among the words (case ignored).
bool WordArg(uint32_t i, const char* const* words, int count, int* out);
// The value a name table gives the word; a word it does not know (notFound) is an error.
bool LookupArg(uint32_t i, int (*lookup)(const char*), int notFound, int* out);
GameEntity* EntityArg(uint32_t i);
PathNode* NodeArg(uint32_t i);

}  // namespace bot_args
