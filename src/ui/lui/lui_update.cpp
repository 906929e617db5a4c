#include "ui/lui/lui_update.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "render/backend/r_ui3d.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_input.h"
#include "ui/lui/lui_pending_events.h"
#include "ui/lui/lui_text.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr uint64_t LUI_FLAG_MOTION_SET = 1ull << 39;
constexpr int LUI_UI3D_KIND_TEXT_PIXELS = 2;

// Both edges of one axis from the reference edges: from the near edge, the far one or the centre.
void PlaceAxis(float refNear, float refFar, bool nearAnchor, bool farAnchor, float nearOffset, float farOffset,
               float* outNear, float* outFar) {
  if (nearAnchor) {
    *outNear = refNear + nearOffset;
    *outFar = (farAnchor ? refFar : refNear) + farOffset;
  } else if (farAnchor) {
    *outNear = refFar + nearOffset;
    *outFar = refFar + farOffset;
  } else {
    const float centre = (refNear + refFar) * 0.5f;
    *outNear = centre + nearOffset;
    *outFar = centre + farOffset;
  }
}

// Whether the current client's root follows a HUD motion entity (outside the front end).
bool RootFollowsMotion(lua_State* L) {
  if (LUI_IsFrontend()) return false;
  const int client = LUI_GetCurrentClient();
  if (client < 0) return false;
  const LUIRootData* data = LUI_GetRootData(LUI_GetRootNameForClient(CL_GetLocalClientControllerIndex(client)), L);
  return data && data->motionEntity != LUI_MOTION_ENTITY_NONE;
}

// Where the text box's near edge falls: against the near edge, the far edge or centred.
float PlaceText(int mode, float screenNear, float screenFar, float s, float boxNear, float boxFar, bool yUp) {
  if (mode == 3) return screenFar - s * (yUp ? boxNear : boxFar);
  if (mode == 2) return (screenNear + screenFar) * 0.5f - s * (boxFar - boxNear) * 0.5f;
  return yUp ? screenNear + s * boxFar : screenNear - s * boxNear;
}

// 3: far edge, 2: centre, 1: near edge, 0: unchanged; from the alignment when set, else from
// the anchors while the position is set and no alignment value is given.
int TextMode(bool alignmentSet, int alignment, bool positionSet, bool nearAnchor, bool farAnchor) {
  if (alignmentSet) return alignment == 3 ? 3 : (alignment == 2 ? 2 : 1);
  if (!positionSet || alignment != 0) return 0;
  if (nearAnchor == farAnchor) return 2;
  return nearAnchor ? 1 : 3;
}

struct LUIUpdateRootArgs {
  int localClient;
  const char* rootName;
  int gameDelta, realDelta;
  bool inGame;
};

int LUI_UpdateRootFn(lua_State* L) {
  const auto* a = static_cast<const LUIUpdateRootArgs*>(lua_touserdata(L, 1));
  LUIRootData* data;
  LUIElement* root = LUI_PushRootElement(L, a->rootName, &data);
  if (!root) return 0;
  lua_createtable(L, 0, 2);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "root");
  lua_pushnumber(L, root->props.useGameTime ? a->gameDelta : a->realDelta);
  lua_setfield(L, -2, "deltaTime");
  if (data && data->layoutDirty) {
    root->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
    data->layoutDirty = false;
  }
  LUI_UpdateSiblings(a->localClient, root, root, a->gameDelta, a->realDelta, a->inGame, L);
  lua_pop(L, 2);
  return 0;
}

}  // namespace

namespace {

// The walk over one list of siblings. True when every element of it and of the subtrees below
// took the laid-out path: nothing ran then that could have changed any element, so what was read
// of their parent still holds.
bool UpdateSiblings(int localClient, LUIElement* first, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                    lua_State* L) {
  bool still = true;
  bool parentKnown = false, parentCached = false;
  for (LUIElement* e = first; e; e = e->nextSibling) {
    // Set once and never cleared: a record already marked is not written again every frame.
    const uint64_t flags = e->props.flags;
    if (!(flags & LUI_FLAG_VISITED)) e->props.flags = flags | LUI_FLAG_VISITED;
    if (!parentKnown) {
      parentCached = !e->parent || (e->parent->props.flags & LUI_FLAG_LAYOUT_CACHED);
      parentKnown = true;
    }
    // A laid-out element under a laid-out parent, without a kind or a transition, keeps all it
    // has: the standard update would change nothing of it, so only its children are visited,
    // and not even they when nothing below it has changed since they all were laid out.
    if ((flags & LUI_FLAG_LAYOUT_CACHED) && parentCached && !e->updateFunc && e->props.ui3DWindow < 0 &&
        !(e->fromState && e->toState)) {
      if (e->subtreeSettled || !e->firstChild) continue;
      if (UpdateSiblings(localClient, e->firstChild, root, gameDelta, realDelta, inGame, L)) {
        e->subtreeSettled = 1;
      } else {
        still = parentKnown = false;
      }
      continue;
    }
    // Updates run scripts' handlers, which may change anything, the parent and this list too.
    still = parentKnown = false;
    e->subtreeSettled = 0;
    const bool window = e->props.ui3DWindow >= 0;
    if (window) R_PushUI3DWindow(e->props.ui3DWindow);
    if (e->updateFunc) {
      e->updateFunc(localClient, e, root, gameDelta, realDelta, inGame, L);
    } else {
      LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
    }
    if (window) R_PopUI3DWindow();
  }
  return still;
}

}  // namespace

void LUI_UpdateSiblings(int localClient, LUIElement* first, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                        lua_State* L) {
  UpdateSiblings(localClient, first, root, gameDelta, realDelta, inGame, L);
}

void LUI_DefaultUpdate(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                       lua_State* L) {
  const bool cachedOnEntry = (e->props.flags & LUI_FLAG_LAYOUT_CACHED) != 0;
  const bool keep = LUI_UpdateElement(e, root, gameDelta, realDelta, L);
  LUI_UpdateSiblings(localClient, e->firstChild, root, gameDelta, realDelta, inGame, L);
  // Invalidated by the parent during this update: stays clear for one more frame.
  if (cachedOnEntry && !(e->props.flags & LUI_FLAG_LAYOUT_CACHED)) return;
  if (keep) {
    e->props.flags |= LUI_FLAG_LAYOUT_CACHED;
  } else {
    e->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
  }
}

bool LUI_UpdateElement(LUIElement* e, LUIElement* root, int gameDelta, int realDelta, lua_State* L) {
  if (e->parent && !(e->parent->props.flags & LUI_FLAG_LAYOUT_CACHED)) e->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
  if (e->fromState && e->toState) {
    LUI_ComputeRect(e, e->fromState);
    LUI_ComputeRect(e, e->toState);
    LUI_AdvanceAnimation(e, gameDelta, realDelta, L);
    LUI_ComputeScreenRect(e, root, L);
    return false;
  }
  if (e->props.flags & LUI_FLAG_LAYOUT_CACHED) return true;
  LUI_ComputeRect(e, &e->props);
  LUI_ComputeScreenRect(e, root, L);
  return true;
}

void LUI_ComputeRect(LUIElement* e, LUIAnimationState* state) {
  const LUIElement* parent = e->parent;
  if (!parent) return;
  float refLeft = parent->props.rectLeft, refTop = parent->props.rectTop;
  float refRight = parent->props.rectRight, refBottom = parent->props.rectBottom;
  if (state->flags & LUI_FLAG_UI3D) {
    refLeft = refTop = 0.0f;
    refRight = LUI_UI3D_SPACE_WIDTH;
    refBottom = LUI_UI3D_SPACE_HEIGHT;
  }
  if (state->flags & LUI_FLAG_LEFT_RIGHT) {
    PlaceAxis(refLeft, refRight, state->leftAnchor, state->rightAnchor, state->left, state->right, &state->rectLeft,
              &state->rectRight);
  }
  if (state->flags & LUI_FLAG_TOP_BOTTOM) {
    PlaceAxis(refTop, refBottom, state->topAnchor, state->bottomAnchor, state->top, state->bottom, &state->rectTop,
              &state->rectBottom);
  }
  if ((state->flags & LUI_FLAG_MOTION_SET) && !(parent->props.flags & LUI_FLAG_MOTION_SET)) {
    lua_State* L = LUI_GetLuaState();
    if (L && RootFollowsMotion(L)) {
      state->rectLeft = state->left;
      state->rectTop = state->top;
      state->rectRight = state->right;
      state->rectBottom = state->bottom;
    }
  }
}

float LUI_RootToPixels(float left, float top, float right, float bottom, const LUIElement* root, float* outLeft,
                       float* outTop, float* outRight, float* outBottom) {
  const float s = (root->props.bottom - root->props.top) / LUI_ROOT_UNIT_HEIGHT;
  *outLeft = s * left + root->props.left;
  *outTop = s * top + root->props.top;
  *outRight = s * right + root->props.left;
  *outBottom = s * bottom + root->props.top;
  return s;
}

void LUI_ComputeScreenRect(LUIElement* e, LUIElement* root, lua_State* L) {
  LUIAnimationState& p = e->props;
  if (e == root) {
    const float height = p.bottom - p.top;
    p.rectLeft = p.rectTop = 0.0f;
    p.rectRight = height != 0.0f ? LUI_ROOT_UNIT_HEIGHT * (p.right - p.left) / height : 0.0f;
    p.rectBottom = LUI_ROOT_UNIT_HEIGHT;
  }
  float s = LUI_RootToPixels(p.rectLeft, p.rectTop, p.rectRight, p.rectBottom, root, &e->screenLeft, &e->screenTop,
                             &e->screenRight, &e->screenBottom);
  const int window = R_GetCurrentUI3DWindow();
  if (window >= 0 && window < R_UI3D_WINDOW_COUNT && root->textRef != LUI_NOREF &&
      R_GetUI3DWindowMode(window) == LUI_UI3D_KIND_TEXT_PIXELS) {
    s = 1.0f;
    e->screenLeft = p.rectLeft + root->props.left;
    e->screenTop = p.rectTop + root->props.top;
    e->screenRight = p.rectRight + root->props.left;
    e->screenBottom = p.rectBottom + root->props.top;
  }
  const char* text = nullptr;
  if (e->textRef != LUI_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, e->textRef);
    text = lua_tostring(L, -1);
  }
  const float height = p.rectBottom - p.rectTop;
  const float wrap = p.horizontalAlignment != 0 ? p.rectRight - p.rectLeft : -1.0f;
  LUI_GetTextDimensions(text, p.font, height, &e->textBoxLeft, &e->textBoxBottom, &e->textBoxRight, &e->textBoxTop,
                        wrap);
  if (e->textRef != LUI_NOREF) lua_pop(L, 1);
  const int h = TextMode(p.flags & LUI_FLAG_H_ALIGNMENT, p.horizontalAlignment, p.flags & LUI_FLAG_LEFT_RIGHT,
                         p.leftAnchor, p.rightAnchor);
  if (h) e->textX = PlaceText(h, e->screenLeft, e->screenRight, s, e->textBoxLeft, e->textBoxRight, false);
  const int v = TextMode(p.flags & LUI_FLAG_V_ALIGNMENT, p.verticalAlignment, p.flags & LUI_FLAG_TOP_BOTTOM,
                         p.topAnchor, p.bottomAnchor);
  if (v) e->textY = PlaceText(v, e->screenTop, e->screenBottom, s, e->textBoxTop, e->textBoxBottom, true);
  LUI_InvalidateTextLayout(e);
}

void LUI_InvalidateTextLayout(LUIElement* e) {
  if (e->textLayout) e->textLayout->flags |= LUI_DRAW_RECORD_NEEDS_LAYOUT;
}

bool LUI_UsingSplitscreenUpscaling() { return false; }

void LUI_UpdateRoot(int localClient, const char* rootName, int gameDelta, int realDelta, bool inGame, lua_State* L) {
  LUIUpdateRootArgs args = {localClient, rootName, gameDelta, realDelta, inGame};
  if (LUI_CPCall(L, LUI_UpdateRootFn, &args) != 0) LUI_ReportError("Error updating root", L);
}

void LUI_RootFrame(int localClient, const char* rootName, bool running, bool inGame) {
  lua_State* L = LUI_GetLuaState();
  LUIRootRecord* record = LUI_FindRootRecord(rootName);
  if (!L || !record) return;
  if (Sys_IsMainThread() && LUI_BeginCachedEvent(localClient, LUI_CACHED_PROCESS_EVENTS, L)) {
    LUI_SetFieldBool("immediate", true, L);
    LUI_EndEvent(L);
  }
  LUI_Lock("LUI_RootFrame");
  lua_settop(L, 0);
  const uint32_t now = running ? static_cast<uint32_t>(Sys_GetTimeMs()) : record->lastRealTime;
  const uint32_t gameNow = 0;  // no game clock reaches the UI: game-time elements stand still
  if (record->lastRealTime == 0) {
    record->lastRealTime = now;
    record->lastGameTime = gameNow;
  }
  const int realDelta = static_cast<int>(now - record->lastRealTime);
  const int gameDelta = static_cast<int>(gameNow - record->lastGameTime);
  record->lastRealTime = now;
  record->lastGameTime = gameNow;
  LUI_GetRootRecord(LUI_ROOT_FULL)->worldBlur = 0.0f;
  LUI_GetRootRecord(LUI_ROOT_CLIENT)->worldBlur = 0.0f;
  LUI_UpdateRoot(localClient, rootName, gameDelta > 0 ? gameDelta : 0, realDelta > 0 ? realDelta : 0, inGame, L);
  LUI_Unlock();
}

void LUI_ClientFrame(int localClient, bool running, bool inGame) {
  LUI_ProcessPendingEvents(localClient);
  LUI_UpdateSticks(localClient);
  const LUIRootRecord* client = LUI_GetRootRecord(LUI_ROOT_CLIENT);
  if (!LUI_IsFrontend() && client->created) {
    LUI_SetCurrentClient(localClient);
    LUI_RootFrame(localClient, client->name, running, inGame);
    return;
  }
  if (!LUI_IsFrontend()) {
    LUI_SetCurrentClient(localClient);
  } else if (localClient != 0 && running) {
    LUI_UpdateSticks(0);
  }
  LUI_RootFrame(localClient, LUI_ROOT_FULL_NAME, running, inGame);
}
