#pragma once
// Continuous collision: after the island solve, the dynamic bodies that moved fast for their
// size are swept against static (and optionally kinematic) bodies and stopped at the first
// time of impact; a small island of the body and what it touches is solved for the rest of the
// step, and the sweep repeats until every listed body has finished its step. Dynamic bodies
// are never stopped against each other here. A body held by joints is not stopped alone: its
// whole joint group goes back to that time and is solved for the rest of the step with its
// joints, so that a limb stopped on the floor does not leave the rest of the body falling on.

#include <cstdint>

struct wqWorld;
struct wqBody;
struct wqIsland;
struct wqTimeStep;
struct wqToiRangeJobData;

// The fraction of its smallest fixture a body may move in one step before it is swept.
constexpr float WQ_TOI_FAST_FRACTION = 0.25f;
// Alphas past this finish the step (the float nearest 1 - 1.1920929e-05).
constexpr float WQ_TOI_ALPHA_SNAP = 0.9999881f;
constexpr int32_t WQ_TOI_MAX_SUBSTEPS = 12;
// Contacts a body examines for its time of impact, and the room of a continuous island: the
// body, one slot per contact (a body reached twice is listed twice) and spare slots.
constexpr int32_t WQ_TOI_MAX_CONTACTS = 32;
constexpr int32_t WQ_TOI_ISLAND_BODIES = 36;
constexpr int32_t WQ_TOI_POSITION_ITERATIONS = 20;
// The largest joint group solved as a whole (bodies and joints), a body of a larger group being
// stopped alone, and the room of a group's island: its bodies, one slot per joint to a body that
// does not move and one per contact.
constexpr int32_t WQ_TOI_GROUP_BODIES = 32;
constexpr int32_t WQ_TOI_GROUP_JOINTS = 32;
// A group's island takes, besides the touching contacts, every member's contact with a target
// it may reach before the step ends: one point apart by the gap, which the member may close
// and no more. Without them only the members that touched are held, the rest of a fast chain
// runs on through the target and is stopped member by member until the sub-steps run out.
constexpr int32_t WQ_TOI_GROUP_CONTACTS = 2 * WQ_TOI_GROUP_BODIES;
constexpr int32_t WQ_TOI_GROUP_ISLAND_BODIES = WQ_TOI_GROUP_BODIES + WQ_TOI_GROUP_JOINTS + WQ_TOI_GROUP_CONTACTS;
static_assert(WQ_TOI_GROUP_CONTACTS >= WQ_TOI_MAX_CONTACTS);
// The feature key of such a point: it matches no point of the narrow phase.
constexpr uint64_t WQ_TOI_AHEAD_KEY = ~0ull;
static_assert(WQ_TOI_GROUP_ISLAND_BODIES >= WQ_TOI_ISLAND_BODIES);
constexpr float WQ_TOI_POSITION_CORRECTION = 0.75f;

// Fast: the body origin's motion over the step exceeds a quarter of its smallest fixture.
bool wqBody_IsFast(const wqBody* body, float dt);
// The phase, run by the step when continuous physics is on and dt > 0.
void wqWorld_SolveContinuous(wqWorld* world, const wqTimeStep* step);
// Entry index of the range job's list of fast bodies.
void wqToi_ComputeBody(wqToiRangeJobData* job, int32_t index);
// Solves a continuous island: only the body in slot 0 moves.
void wqToiIsland_Solve(wqIsland* island);
void wqToiIsland_SolveJob(void* island);
// Solves the island of a joint group: its members move, the other bodies do not.
void wqToiGroup_Solve(wqIsland* island);
void wqToiGroup_SolveJob(void* island);
