/*
 * Advances animation trees by a time step, in two passes. The weight pass moves each weight toward
 * its goal and records the current time as the start of the update; the time pass computes new
 * times from that start, reports the notetracks passed and frees nodes that have faded out. It
 * therefore relies on the weight pass having run first. Scripts are notified at once, through a
 * handler or the script VM, while client notetracks collect in a sorted queue filled on the main
 * thread. On the server a time step can stop just past the next notetrack, so that scripts react
 * at the right moment.
 */
#include <algorithm>

#include "anim/dobj.h"
#include "anim/xanim_local.h"
#include "core/platform/sys_thread.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"

namespace {

// The time record the top level follows.
const XAnimInfo kZeroMaster = {};

// The last stop before 1.0. A time of exactly 1.0 means that an animation has ended, so a looped
// one wraps before reaching it.
constexpr float kAlmostEnd = 0.9999999f;
constexpr float kTinyWeight = 1.0000001e-6f;
// Seconds added to a shortened step, because a notetrack counts as passed once the time lies
// beyond it.
constexpr float kNotifyStepPast = 0.001f;

// When set, it receives the notifies in place of the script VM.
XAnimNotifyFunc s_notifyHandler;

XAnimNotetrackQueueEntry s_queue[XANIM_NOTETRACK_QUEUE_SIZE];
int s_queueCount;

void XAnim_Notify(const DObj* dobj, uint32_t event, uint32_t param) {
  // The object stores its entity number plus one, so that 0 can mean no entity: a stored 8 is
  // entity 7. Callers rule out 0 beforehand.
  const int entnum = dobj->entnum - 1;
  if (s_notifyHandler) {
    s_notifyHandler(entnum, event, param);
    return;
  }
  Scr_AddConstString(param);
  Scr_NotifyEntityNum(static_cast<uint32_t>(entnum), 0, event, 1);
}

bool XAnim_WantsNotify(const XAnimInfo& node) { return node.notifyName || node.clientNotifyId; }

// Puts cycle and time on one scale, so that positions compare correctly across a wrap: cycle 2 at
// 0.25 is 2.25.
float XAnim_Position(int16_t cycle, float time) { return static_cast<float>(cycle) + time; }

// Where a time record ends up after delta cycles from the start of the update. A sync group
// passes its own looping and leaves a time below 0 alone.
void XAnim_Advance(const XAnimInfo& node, float delta, bool looped, bool group, bool searchWrap, float* outTime,
                   int16_t* outCycle) {
  float t = node.oldTime + delta;
  int c = node.oldCycleCount;
  if (delta >= 0.0f) {
    if (t >= 1.0f) {
      if (looped) {
        // From 0.7 a delta of 1.5 gives 2.2, which becomes 0.2 two cycles later.
        while (t >= 1.0f) {
          t -= 1.0f;
          c++;
        }
      } else {
        // Without looping the end takes two updates: from 0.9 a delta of 0.2 stops at kAlmostEnd,
        // and the next update, starting there, reaches 1.0.
        t = node.oldTime - kAlmostEnd >= 0.0f ? 1.0f : kAlmostEnd;
      }
    }
  } else if (t < 0.0f && !group) {
    // Played backwards, a looped time of -0.25 becomes 0.75 one cycle earlier, while one that does
    // not loop stops at 0.
    if (looped) {
      if (searchWrap) {
        while (t < 0.0f) {
          t += 1.0f;
          c--;
        }
      } else {
        while (t <= 0.0f) {
          t += 1.0f;
          c--;
        }
        if (t == 1.0f) t = 1.0f - kAlmostEnd;
      }
    } else {
      t = 0.0f;
    }
  }
  *outTime = t;
  *outCycle = static_cast<int16_t>(c);
}

bool XAnim_LeafLooped(const XAnimInfo& node) {
  return node.entry.asset && (node.entry.asset->flags & XANIM_FLAG_LOOPED);
}

bool XAnim_GroupLooped(const XAnimInfo& node) { return !(node.entry.inner.flags & XANIM_SYNC_NONLOOPING); }

bool XAnim_InSyncGroup(const XAnimInfo& node) {
  return XAnim_NodeFlags(node) & (XANIM_SYNC_LOOPING | XANIM_SYNC_NONLOOPING);
}

// The notetracks that a step from t0 to newTime passes, in list order; false when the rule
// reports none and the end is up to the caller.
template <typename Report>
bool XAnim_PassedNotetracks(const XAnimNotetrack* notes, int count, int cursor, float t0, float newTime,
                            Report report) {
  // The cursor is the index of the first notetrack to consider, or negative for none.
  if (!count || cursor < 0) return false;
  if (t0 > newTime) {
    // The time wrapped and the cursor already stands at the start of the list. With notes at 0.1
    // and 0.5, a step from 0.9 to 0.3 with cursor 0 reports 0.1.
    if (newTime > notes[cursor].time) {
      for (int i = cursor; i < count && notes[i].time < newTime; i++) report(notes[i]);
    } else if (!(t0 > notes[cursor].time)) {
      // Here notes remain before the wrap. With the same list, a step from 0.4 to 0.2 with cursor
      // 1 reports 0.5 and then 0.1.
      for (int i = cursor; i < count; i++) report(notes[i]);
      if (newTime > notes[0].time) {
        for (int i = 0; i < count && notes[i].time < newTime; i++) report(notes[i]);
      }
    }
  } else if (newTime == 1.0f) {
    // At the end the rest of the list is reported, including a note at exactly 1.0, as no later
    // step would reach it.
    if (!(t0 > notes[cursor].time)) {
      for (int i = cursor; i < count; i++) report(notes[i]);
    }
  } else if (notes[cursor].time < newTime && notes[cursor].time >= t0) {
    // The range includes t0 but not newTime. A note at exactly newTime is left to the next step,
    // which starts there, so it is reported once.
    for (int i = cursor; i < count && notes[i].time < newTime; i++) report(notes[i]);
  }
  return true;
}

bool XAnim_NotifiesScripts(const DObj* dobj, const XAnimInfo& node) {
  return (dobj->flags & DOBJ_FLAG_SERVER) && dobj->entnum && node.notifyName;
}

// Must run before the new time is stored, since it reads node.time as the start of the step.
void XAnim_NotifyNotetracks(const DObj* dobj, XAnimInfo& node, float newTime) {
  if (!XAnim_NotifiesScripts(dobj, node)) return;
  // Measured from the current time rather than oldTime, so notes reported by an earlier shortened
  // step of the same update do not come again.
  const float t0 = node.time;
  if (t0 == 1.0f) {
    XAnim_Notify(dobj, node.notifyName, XAnim_GetEndString());
    return;
  }
  int count = 0;
  const XAnimNotetrack* notes = XAnim_NodeNotetracks(dobj->tree->anims, node, &count);
  // The cursor is looked up when first needed and is reset to -1 wherever the time changes.
  if (node.notetrackCursor < 0) node.notetrackCursor = static_cast<int16_t>(XAnim_FirstNotetrackAtOrAfter(notes, count, t0));
  const uint32_t event = node.notifyName;
  if (XAnim_PassedNotetracks(notes, count, node.notetrackCursor, t0, newTime,
                             [&](const XAnimNotetrack& note) { XAnim_Notify(dobj, event, note.name); })) {
    return;
  }
  // Without notetracks the end itself is the event, both at 1.0 and on each step that wraps.
  if (t0 > newTime || newTime == 1.0f) XAnim_Notify(dobj, event, XAnim_GetEndString());
}

// The share of the step delta at which time T is reached, for a record that starts the update
// at (startTime, c0) and stands at (t1, c1) with the candidate time t2.
float XAnim_GetNotifyFraction(float startTime, int c0, float t1, int c1, float t2, float T, float delta) {
  // A result of 1.0 means there is no reason to stop early. From 0.2 to 0.6, with T at 0.5 and a
  // delta of 0.4, the result is 0.3 / 0.4 = 0.75.
  if (t1 == 1.0f) return 1.0f;
  if (t1 <= t2) {
    if (!(T < t2 || t2 == 1.0f)) return 1.0f;
  } else if (T < t2) {
    // T lies beyond the wrap, so one more cycle counts. From 0.8 to 0.2, with T at 0.1 and a delta
    // of 0.4, the result is (1 - 0.7) / 0.4 = 0.75.
    return (static_cast<float>(c1 - c0) + 1.0f + (T - startTime)) / delta;
  }
  // T is already behind the current time.
  if (T < t1) return 1.0f;
  return (static_cast<float>(c1 - c0) + (T - startTime)) / delta;
}

// Measures from the start of the update, unlike the script side. Each entry carries the fraction
// of the step at which it happened, which orders events of different nodes.
void XAnim_QueueClientNotetracks(const DObj* dobj, const XAnimInfo& node, float delta) {
  if (!node.clientNotifyId) return;
  const char* end = SL_ConvertToString(XAnim_GetEndString());
  auto fraction = [&](float T) {
    return XAnim_GetNotifyFraction(node.oldTime, node.oldCycleCount, node.oldTime, node.oldCycleCount, node.time, T,
                                   delta);
  };
  if (node.oldTime == 1.0f) {
    XAnim_QueueNotetrack(end, node.clientNotifyId, dobj->entnum, 1.0f);
    return;
  }
  // A group has no notetracks of its own, so it queues just its end.
  if (!XAnim_NodeIsLeaf(node)) {
    if (node.oldTime > node.time || node.time == 1.0f) {
      XAnim_QueueNotetrack(end, node.clientNotifyId, dobj->entnum, fraction(1.0f));
    }
    return;
  }
  int count = 0;
  const XAnimNotetrack* notes = XAnim_NodeNotetracks(dobj->tree->anims, node, &count);
  const int first = XAnim_FirstNotetrackAtOrAfter(notes, count, node.oldTime);
  XAnim_PassedNotetracks(notes, count, first, node.oldTime, node.time, [&](const XAnimNotetrack& note) {
    XAnim_QueueNotetrack(SL_ConvertToString(note.name), node.clientNotifyId, dobj->entnum, fraction(note.time));
  });
}

// Steps 4 to 7 of an advance; false when the position would move backwards.
bool XAnim_ApplyAdvance(DObj* dobj, XAnimInfo& node, float t, int16_t c, float delta, bool notify) {
  // A node with a notify may not move back, or its notetracks would be passed again. For a sync
  // group the false result also keeps the children where they are.
  if (XAnim_WantsNotify(node) && XAnim_Position(node.cycleCount, node.time) > XAnim_Position(c, t)) return false;
  if (notify) XAnim_NotifyNotetracks(dobj, node, t);
  node.time = t;
  node.cycleCount = c;
  node.notetrackCursor = -1;
  // Runs after the new time is stored, because it reads both oldTime and time. The queue has no
  // lock, hence the main thread alone.
  if (notify && Sys_IsMainThread()) XAnim_QueueClientNotetracks(dobj, node, delta);
  return true;
}

// Gives a child of a sync group the group's time, and does the same for everything below it. The
// child may be freed here, which is why callers fetch its next sibling beforehand.
void XAnim_SyncChildTime(DObj* dobj, int index, const XAnimInfo& group, bool notify, float delta) {
  XAnimInfo& child = XAnim_Node(index);
  if (child.weight == 0.0f) {
    XAnim_PruneInfo(dobj->tree, index, false);
    return;
  }
  // A node that is fading out moves on silently, as does everything below it.
  if (child.goalWeight == 0.0f) notify = false;
  // A child that was out of step takes over the group's start first, so that its notetracks are
  // measured over the same stretch as the group's.
  if (child.oldTime != group.oldTime || child.oldCycleCount != group.oldCycleCount) {
    child.time = child.oldTime = group.oldTime;
    child.cycleCount = child.oldCycleCount = group.oldCycleCount;
    child.notetrackCursor = -1;
  }
  if (notify) XAnim_NotifyNotetracks(dobj, child, group.time);
  child.time = group.time;
  child.cycleCount = group.cycleCount;
  child.notetrackCursor = -1;
  if (notify && Sys_IsMainThread()) XAnim_QueueClientNotetracks(dobj, child, delta);
  for (int gc = child.firstChild; gc;) {
    const int next = XAnim_Node(gc).next;
    XAnim_SyncChildTime(dobj, gc, group, notify, delta);
    gc = next;
  }
}

float XAnim_GetInfoNotifyFraction(const DObj* dobj, XAnimInfo& node, float candTime, float delta) {
  if (!XAnim_NotifiesScripts(dobj, node)) return 1.0f;
  int count = 0;
  const XAnimNotetrack* notes = XAnim_NodeNotetracks(dobj->tree->anims, node, &count);
  if (node.notetrackCursor < 0 && node.time != 1.0f) {
    node.notetrackCursor = static_cast<int16_t>(XAnim_FirstNotetrackAtOrAfter(notes, count, node.time));
  }
  const bool none = !count || node.notetrackCursor < 0 || node.notetrackCursor >= count;
  // With no notetrack ahead the end is the next event to stop at.
  const float T = none ? 1.0f : notes[node.notetrackCursor].time;
  return XAnim_GetNotifyFraction(node.oldTime, node.oldCycleCount, node.time, node.cycleCount, candTime, T, delta);
}

// Finds the earliest stop among the descendants. Those without weight or fading out are skipped,
// since they send no notifies.
float XAnim_SyncChildrenNotifyFraction(const DObj* dobj, int index, float candTime, float delta) {
  float best = 1.0f;
  for (int child = XAnim_Node(index).firstChild; child; child = XAnim_Node(child).next) {
    XAnimInfo& node = XAnim_Node(child);
    if (node.weight == 0.0f || node.goalWeight == 0.0f) continue;
    best = std::min(best, XAnim_GetInfoNotifyFraction(dobj, node, candTime, delta));
    best = std::min(best, XAnim_SyncChildrenNotifyFraction(dobj, child, candTime, delta));
  }
  return best;
}

}  // namespace

// Inserts in order of fraction: 0.3 goes between 0.2 and 0.5, and equal fractions keep the order
// of arrival. A full queue drops the new entry. The name is kept as a pointer, so it has to
// outlive the entry. The entity number is stored as passed, which from the code here is still the
// number plus one.
void XAnim_QueueNotetrack(const char* name, uint16_t clientNotifyId, uint16_t entnum, float fraction) {
  if (s_queueCount >= XANIM_NOTETRACK_QUEUE_SIZE) return;
  int at = s_queueCount;
  while (at > 0 && s_queue[at - 1].fraction > fraction) {
    s_queue[at] = s_queue[at - 1];
    at--;
  }
  s_queue[at] = {name, clientNotifyId, entnum, fraction};
  s_queueCount++;
}

void XAnim_SetNotifyHandler(XAnimNotifyFunc handler) { s_notifyHandler = handler; }

// The updates do not empty the queue, so entries pile up until this is called.
void XAnim_ResetNotetrackQueue() { s_queueCount = 0; }

const XAnimNotetrackQueueEntry* XAnim_GetNotetrackQueue(int* count) {
  *count = s_queueCount;
  return s_queue;
}

float XAnim_GetSyncFrequency(const XAnimTree* tree, int index) {
  const XAnimInfo& node = XAnim_Node(index);
  if (XAnim_NodeIsLeaf(node)) return XAnim_AssetFrequency(node.entry.asset);
  float sum = 0.0f;
  float weights = 0.0f;
  for (int child = node.firstChild; child; child = XAnim_Node(child).next) {
    const XAnimInfo& c = XAnim_Node(child);
    if (c.weight == 0.0f) continue;
    const float f = XAnim_GetSyncFrequency(tree, child);
    if (f == 0.0f) continue;
    sum += f * c.weight * c.rate;
    weights += c.weight;
  }
  return weights == 0.0f ? 0.0f : sum / weights;
}

// Runs once per update, ahead of the time pass. The master is the nearest sync root above the
// node, or the zero record at the top, and supplies the time for nodes that have none of their
// own.
void XAnim_UpdateWeights(DObj* dobj, int index, const XAnimInfo* master, float step, bool blend, bool* hasTime) {
  XAnimInfo& node = XAnim_Node(index);
  if (blend && step < node.goalTime) {
    // Spreads the remaining difference over the remaining time, which makes the blend linear. From
    // 0 to 1 over 0.5 seconds, steps of 0.1 give 0.2, then 0.2 + 0.8 x 0.1 / 0.4 = 0.4.
    node.weight += (node.goalWeight - node.weight) * step / node.goalTime;
    // A weight of 0 would count as stopped and make the time pass skip the node, so a blend that
    // has barely begun gets a small part of its goal. With a goal of 0 it does become 0.
    if (node.weight < kTinyWeight) node.weight = node.goalWeight * 0.001f;
    node.goalTime -= step;
  } else {
    node.weight = node.goalWeight;
    node.goalTime = 0.0f;
  }
  // Below an inactive node nothing is visible, so the descendants jump to their goals instead of
  // blending.
  const bool active = blend && node.weight != 0.0f;
  bool timed = false;
  const bool syncRoot = XAnim_NodeFlags(node) & XANIM_SYNC_ROOT;
  if (XAnim_NodeIsLeaf(node)) {
    timed = XAnim_AssetFrequency(node.entry.asset) != 0.0f;
  } else {
    const XAnimInfo* childMaster = syncRoot ? &node : master;
    for (int child = node.firstChild; child; child = XAnim_Node(child).next) {
      bool childTimed = false;
      XAnim_UpdateWeights(dobj, child, childMaster, step, active, &childTimed);
      timed = timed || childTimed;
    }
  }
  *hasTime = active && timed;
  if (!*hasTime) {
    if (syncRoot) {
      XAnim_RestartInfo(dobj->tree, index, 0.0f);
    } else if (node.time != master->time || node.cycleCount != master->cycleCount) {
      // Following the master while inactive lets the node start in step with its group when it
      // fades in.
      node.time = master->time;
      node.cycleCount = master->cycleCount;
      node.notetrackCursor = -1;
    }
  }
  // The time pass computes every new time from this point.
  node.oldTime = node.time;
  node.oldCycleCount = node.cycleCount;
}

// Children go first, so a group they leave empty can go in the same call. With keep, nodes that
// have weight are spared as long as their ancestors in the walk have it too. A node with a nonzero
// goal stays in either case, since it is about to fade in. The index may be free afterwards, so
// callers must not use it again.
void XAnim_PruneInfo(XAnimTree* tree, int index, bool keep) {
  XAnimInfo& node = XAnim_Node(index);
  const bool keepHere = keep && node.weight != 0.0f;
  for (int child = node.firstChild; child;) {
    const int next = XAnim_Node(child).next;
    XAnim_PruneInfo(tree, child, keepHere);
    child = next;
  }
  if (!node.firstChild && !keepHere && node.goalWeight == 0.0f) XAnim_FreeInfo(tree, index);
}

void XAnim_UpdateTime(DObj* dobj, int index, float step, bool notify) {
  XAnimTree* tree = dobj->tree;
  XAnimInfo& node = XAnim_Node(index);
  if (node.weight == 0.0f) {
    XAnim_PruneInfo(tree, index, false);
    return;
  }
  if (node.goalWeight == 0.0f) notify = false;
  float t = 0.0f;
  int16_t c = 0;
  if (XAnim_NodeIsLeaf(node)) {
    // Seconds become cycles here: 0.1 seconds at rate 2 and 0.5 cycles per second is 0.1 of a
    // cycle.
    const float delta = step * node.rate * XAnim_AssetFrequency(node.entry.asset);
    if (delta == 0.0f) return;
    XAnim_Advance(node, delta, XAnim_LeafLooped(node), false, false, &t, &c);
    XAnim_ApplyAdvance(dobj, node, t, c, delta, notify);
    return;
  }
  if (XAnim_InSyncGroup(node)) {
    // A sync group advances one clock, at the average speed of its children, and then copies the
    // result down to them.
    const float delta = step * XAnim_GetSyncFrequency(tree, index) * node.rate;
    if (delta == 0.0f) {
      // A group that stands still must still let go of descendants that have faded out.
      XAnim_PruneInfo(tree, index, true);
      return;
    }
    XAnim_Advance(node, delta, XAnim_GroupLooped(node), true, false, &t, &c);
    if (!XAnim_ApplyAdvance(dobj, node, t, c, delta, notify)) return;
    for (int child = node.firstChild; child;) {
      const int next = XAnim_Node(child).next;
      XAnim_SyncChildTime(dobj, child, node, notify, delta);
      child = next;
    }
    return;
  }
  // A plain group has no clock of its own; its rate scales the step of its children, so 0.5 halves
  // it.
  const float s = step * node.rate;
  if (s == 0.0f) {
    XAnim_PruneInfo(tree, index, true);
    return;
  }
  for (int child = node.firstChild; child;) {
    const int next = XAnim_Node(child).next;
    XAnim_UpdateTime(dobj, child, s, notify);
    child = next;
  }
}

// A trial run of the time pass that stores no times, though it may fill in notetrack cursors. It
// gives the smallest fraction of the step at which a notify is due, or 1.0 for none.
float XAnim_GetNotifyStepFraction(DObj* dobj, int index, float step) {
  XAnimTree* tree = dobj->tree;
  XAnimInfo& node = XAnim_Node(index);
  if (node.weight == 0.0f || node.goalWeight == 0.0f) return 1.0f;
  float t = 0.0f;
  int16_t c = 0;
  if (XAnim_NodeIsLeaf(node)) {
    const float delta = step * node.rate * XAnim_AssetFrequency(node.entry.asset);
    if (delta == 0.0f) return 1.0f;
    XAnim_Advance(node, delta, XAnim_LeafLooped(node), false, true, &t, &c);
    // The same test as in XAnim_ApplyAdvance, so that a move which will be refused does not
    // shorten the step.
    if (XAnim_WantsNotify(node) && XAnim_Position(node.cycleCount, node.time) > XAnim_Position(c, t)) return 1.0f;
    return XAnim_GetInfoNotifyFraction(dobj, node, t, delta);
  }
  if (XAnim_InSyncGroup(node)) {
    const float delta = step * XAnim_GetSyncFrequency(tree, index) * node.rate;
    if (delta == 0.0f) return 1.0f;
    XAnim_Advance(node, delta, XAnim_GroupLooped(node), true, true, &t, &c);
    return std::min(XAnim_GetInfoNotifyFraction(dobj, node, t, delta),
                    XAnim_SyncChildrenNotifyFraction(dobj, index, t, delta));
  }
  const float s = step * node.rate;
  if (s == 0.0f) return 1.0f;
  float best = 1.0f;
  for (int child = node.firstChild; child; child = XAnim_Node(child).next) {
    // The child's step is proportional to this one, so its fraction holds for this step unchanged.
    best = std::min(best, XAnim_GetNotifyStepFraction(dobj, child, s));
  }
  return best;
}

void DObj_UpdateClientTree(DObj* dobj, float dt, bool notify, int node) {
  dobj->updateTime += dt;
  DObj_UpdateFade(&dobj->fade, dt);
  XAnimTree* tree = dobj->tree;
  if (!tree || !tree->root) return;
  // A frozen object still ages and fades; just its animations get a step of 0.
  const float step = (dobj->flags & DOBJ_FLAG_TIME_FROZEN) ? 0.0f : dt;
  if (!node) node = tree->root;
  bool hasTime = false;
  XAnim_UpdateWeights(dobj, node, &kZeroMaster, step, true, &hasTime);
  if (tree->root) XAnim_UpdateTime(dobj, node, step, notify);
}

// Has to come before DObj_UpdateServerTree in an update, because it sets the start that the times
// are measured from.
void DObj_UpdateServerWeights(DObj* dobj, float dt) {
  XAnimTree* tree = dobj->tree;
  if (!tree || !tree->root) return;
  bool hasTime = false;
  XAnim_UpdateWeights(dobj, tree->root, &kZeroMaster, dt, true, &hasTime);
}

// Gives 1 when it stopped early at a notify and 0 after a full step. As times are computed from
// the start of the update, a later call with the full step lands where an uncut one would, without
// adding to the shortened one.
int DObj_UpdateServerTree(DObj* dobj, float dt, bool notify) {
  dobj->updateTime += dt;
  DObj_UpdateFade(&dobj->fade, dt);
  XAnimTree* tree = dobj->tree;
  if (!tree || !tree->root) return 0;
  const float step = (dobj->flags & DOBJ_FLAG_TIME_FROZEN) ? 0.0f : dt;
  if (notify) {
    const float f = XAnim_GetNotifyStepFraction(dobj, tree->root, step);
    // For f = 0.5 and a step of 0.05 this is 0.026 seconds. For f = 0.99 it is 0.0505, more than
    // the step, so the full step is taken instead.
    const float shortened = f * step + kNotifyStepPast;
    if (f != 1.0f && step >= shortened) {
      XAnim_UpdateTime(dobj, tree->root, shortened, true);
      return 1;
    }
  }
  XAnim_UpdateTime(dobj, tree->root, step, notify);
  return 0;
}

float XAnim_GetTime(const XAnimTree* tree, int anim) {
  const int node = XAnim_GetInfoForAnim(tree, anim);
  return node ? XAnim_Node(node).time : 0.0f;
}

bool XAnim_HasFinishedCycle(const XAnimTree* tree, int anim) {
  const int index = XAnim_GetInfoForAnim(tree, anim);
  // An animation without a node counts as finished, so a caller waiting for it does not wait
  // forever.
  if (!index) return true;
  const XAnimInfo& node = XAnim_Node(index);
  if (node.rate >= 0.0f) {
    // The cycle count catches steps longer than a cycle: from 0.2 to 0.3 one cycle later, the time
    // alone shows no wrap.
    return node.oldTime > node.time || node.time == 1.0f || node.cycleCount > node.oldCycleCount;
  }
  return node.time > node.oldTime || node.time == 0.0f || node.cycleCount < node.oldCycleCount;
}
