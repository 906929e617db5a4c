/*
 * Reports a finished screen keyboard to the scripts. The checked handler screens the text and then
 * goes through the plain one, which raises the event even without a text.
 */
#include "ui/lui/lui_text_input.h"

#include "client/cl_controller.h"
#include "online/party/party_frame.h"
#include "online/party/party_voice.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui.h"

void LUI_OnTextInputComplete(int controller, bool success, const char* text) {
  lua_State* L = LUI_GetLuaState();
  if (!L || !LUI_BeginEvent(controller, "text_input_complete", L)) return;
  LUI_SetFieldInt("controller", CL_GetLocalClientControllerIndex(controller), L);
  if (success && text) LUI_SetFieldString("text", text, L);
  LUI_EndEvent(L);
}

void LUI_OnCheckedTextInputComplete(int controller, bool success, const char* text) {
  if (success && text) {
    const int answer = CL_CheckTextOffensiveForController(controller, text);
    if (answer == CL_TEXT_OFFENSIVE || answer == CL_TEXT_UNCHECKED) {
      Party_ShowEndedPopup(answer == CL_TEXT_OFFENSIVE ? "MENU_OFFENSIVETEXT" : "MENU_THROTTLE_ERROR");
      // The success flag stays as it was; the null text alone keeps the field out of the event.
      text = nullptr;
    }
  }
  LUI_OnTextInputComplete(controller, success, text);
}
