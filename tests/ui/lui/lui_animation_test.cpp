// Element animation on a fake millisecond clock: the transition cases and the state definitions
// of the Lua case tables under tests/ui/lua, each case run on fresh elements of a started UI.

#include <fstream>
#include <sstream>
#include <string>

#include "lui_test_support.h"
#include "ui/lui/lui_animation.h"

namespace {

// Advance(e, realMs, gameMs): one frame of the element as the update walk gives it.
int TestAdvance(lua_State* L) {
  // A first argument that is not an element makes the call return no values instead of raising, so
  // a script sees nil.
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  e->props.flags |= LUI_FLAG_VISITED;
  // The argument order turns round here: scripts pass real time and then game time, while stack
  // slot 3 goes to LUI_AdvanceAnimation before slot 2. Advance(e, 16, 0) therefore passes 0 first
  // and 16 second.
  LUI_AdvanceAnimation(e, static_cast<int>(lua_tointeger(L, 3)), static_cast<int>(lua_tointeger(L, 2)), L);
  return 0;
}

// Works on the table at the top of the stack. Pushing the value moves that table to -2, and
// lua_setfield pops the value again, so calls can follow one another without stack bookkeeping.
void SetNumber(lua_State* L, const char* key, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

void SetBool(lua_State* L, const char* key, bool value) {
  lua_pushboolean(L, value);
  lua_setfield(L, -2, key);
}

// The fields of a property block as a table; flags as {bit = true}.
void PushBlock(lua_State* L, const LUIAnimationState& s) {
  // This table stays on the stack when the function ends. Callers may add more fields to it and
  // must return 1 to hand it to the script.
  lua_newtable(L);
  // The first entry names std::pair so that the element type of the list can be deduced; the plain
  // braces after it convert to that type.
  for (const auto& [key, value] :
       {std::pair{"left", s.left}, {"right", s.right}, {"top", s.top}, {"bottom", s.bottom}, {"alpha", s.alpha},
        {"red", s.red}, {"green", s.green}, {"blue", s.blue}, {"xRot", s.xRot}, {"zRot", s.zRot}}) {
    SetNumber(L, key, value);
  }
  // The comparison yields a real boolean. Pushed as a number, 0 would count as true in Lua and
  // would not equal false in expect.
  SetBool(L, "leftAnchor", s.leftAnchor != 0);
  SetNumber(L, "horizontalAlignment", s.horizontalAlignment);
  SetNumber(L, "verticalAlignment", s.verticalAlignment);
  SetNumber(L, "ui3DWindow", s.ui3DWindow);
  // Keeps the low byte alone, so a stored 0x105 reads as 5.
  SetNumber(L, "spacingLowByte", s.spacing & 0xff);
  // The four components become one string with single spaces, so that a case can check them with
  // one comparison. Default stream formatting writes 1.0f as 1.
  std::ostringstream shader;
  shader << s.shaderVector0[0] << ' ' << s.shaderVector0[1] << ' ' << s.shaderVector0[2] << ' ' << s.shaderVector0[3];
  lua_pushstring(L, shader.str().c_str());
  lua_setfield(L, -2, "shader");
  // Set bits become string keys and clear bits stay absent: a mask of 5 gives the keys "0" and
  // "2". RunDefinition relies on this when it expects nil for the bits a case lists under unset.
  lua_newtable(L);
  for (int bit = 0; bit < 64; bit++) {
    // The 64-bit one is needed because the shift goes up to 63, which an int could not hold.
    if (s.flags & (1ull << bit)) SetBool(L, std::to_string(bit).c_str(), true);
  }
  lua_setfield(L, -2, "flags");
}

// Shows the element's live properties, in contrast to StateOf, which shows a registered
// definition. The extra field animating is true while the element has a target state.
int TestProps(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  PushBlock(L, e->props);
  SetBool(L, "animating", e->toState != nullptr);
  return 1;
}

// StateOf(e, name): the registered state's block, nil when there is none.
int TestStateOf(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  const LUIAnimationState* s = e ? LUI_FindAnimationState(e, lua_tostring(L, 2), L) : nullptr;
  if (!s) return 0;
  PushBlock(L, *s);
  return 1;
}

// Writes the rectangle straight into the properties in the order left, top, right, bottom. An
// argument that is missing or not a number is stored as 0.
int TestSetRect(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  e->props.rectLeft = static_cast<float>(lua_tonumber(L, 2));
  e->props.rectTop = static_cast<float>(lua_tonumber(L, 3));
  e->props.rectRight = static_cast<float>(lua_tonumber(L, 4));
  e->props.rectBottom = static_cast<float>(lua_tonumber(L, 5));
  return 0;
}

// The count is not tied to an element, so a case should compare it with a value taken earlier
// rather than with a fixed number.
int TestLiveStates(lua_State* L) {
  lua_pushinteger(L, LUI_CountLiveAnimationStates());
  return 1;
}

// A light userdata for handle-typed keys.
int TestHandle(lua_State* L) {
  static uint8_t s_handles[8];
  // The mask keeps the index inside the eight bytes, so Handle(9) is the same pointer as
  // Handle(1). Static storage keeps the pointers valid and equal between calls.
  lua_pushlightuserdata(L, &s_handles[lua_tointeger(L, 1) & 7]);
  return 1;
}

// RunCase and RunDefinition clear Failures, run one case under pcall and return the collected
// texts joined, so an empty string means success. expect allows numbers to differ by less than
// 1e-4, since the C side holds floats. RunDefinition first registers a good state S and then the
// case's definition under the same name, which is how it can tell that a refused definition also
// removes the earlier state.
constexpr char kHarness[] = R"lua(
LUI.UIElement = {}
Failures = {}
Events = {}
function expect(got, want, what)
  local same = got == want
  if type(got) == "number" and type(want) == "number" then same = math.abs(got - want) < 1e-4 end
  if not same then
    Failures[#Failures + 1] = string.format("%s: got %s, want %s", what, tostring(got), tostring(want))
  end
end
function New()
  local e = ConstructLUIElement()
  M.registerAnimationState(e, "A", { alpha = 0 })
  M.registerAnimationState(e, "B", { alpha = 1 })
  M.registerAnimationState(e, "Far", { left = 100, right = 200 })
  for _, n in ipairs({ "A", "B", "Far" }) do
    e.m_eventHandlers["transition_complete_" .. n] = function(self, event)
      Events[#Events + 1] = event.name .. "/" .. tostring(event.interrupted) .. "/" .. tostring(event.lateness)
    end
  end
  return e
end
function RunCase(case)
  Failures = {}
  Events = {}
  E = New()
  local ok, err = pcall(case.run)
  if not ok then Failures[#Failures + 1] = "raised: " .. tostring(err) end
  E = nil
  return table.concat(Failures, "; ")
end
function RunDefinition(case)
  Failures = {}
  local e = ConstructLUIElement()
  e.properties = case.properties
  M.registerAnimationState(e, "S", { alpha = 0.5 })
  local ok, err = pcall(M.registerAnimationState, e, "S", case.def)
  if case.error then
    expect(ok, false, "refused")
    local text = (err == "" and "(empty)") or tostring(err)
    if not string.find(text, case.error, 1, true) then
      Failures[#Failures + 1] = "error " .. text
    end
    expect(StateOf(e, "S"), nil, "the name has no state")
  elseif not ok then
    Failures[#Failures + 1] = "raised: " .. tostring(err)
  else
    local s = StateOf(e, "S")
    for key, want in pairs(case.want) do
      if key == "flags" then
        for _, bit in ipairs(want) do expect(s.flags[tostring(bit)], true, "bit " .. bit) end
      elseif key == "unset" then
        for _, bit in ipairs(want) do expect(s.flags[tostring(bit)], nil, "bit " .. bit) end
      else
        expect(s[key], want, key)
      end
    end
  end
  return table.concat(Failures, "; ")
end
)lua";

// A file that cannot be opened gives an empty string, which LoadCases reports with the file's
// name.
std::string ReadCaseFile(const char* name) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/tests/ui/lua/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LuiAnimationTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    // The harness has to be added before Start. Its functions look up M and the C helpers when
    // they are called, so those can be set afterwards.
    AddStartFiles(kHarness);
    Start();
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index"), "");
    for (const auto& [name, fn] : {std::pair<const char*, lua_CFunction>{"Advance", TestAdvance}, {"Props", TestProps}, {"StateOf", TestStateOf},
                                   {"SetRect", TestSetRect}, {"LiveStates", TestLiveStates}, {"Handle", TestHandle}}) {
      LUI_RegisterGlobal(L, name, fn);
    }
  }

  // Loads a case file into the global Cases; the number of cases.
  int LoadCases(const char* file) {
    const std::string text = ReadCaseFile(file);
    // A fatal assertion needs a function returning void, so this one reports the failure and goes
    // on.
    EXPECT_FALSE(text.empty()) << file;
    // The file's text becomes the body of a function called at once, so its top-level return
    // supplies Cases. The newline before end keeps a line comment at the end of the file from
    // swallowing it.
    EXPECT_EQ(Run("Cases = (function() " + text + "\nend)()"), "");
    return std::stoi(Global("#Cases"));
  }
};

TEST_F(LuiAnimationTest, TransitionCases) {
  const int count = LoadCases("animation_cases.lua");
  // Without this check a file with no cases would pass with nothing tested.
  ASSERT_GT(count, 0);
  for (int i = 1; i <= count; i++) {
    const std::string index = std::to_string(i);
    EXPECT_EQ(Global(("RunCase(Cases[" + index + "])").c_str()), "") << Global(("Cases[" + index + "].name").c_str());
    // RunCase has dropped E by now, so collecting here lets the case's elements give back their
    // states before the next case starts.
    Run("collectgarbage('collect')");
  }
}

TEST_F(LuiAnimationTest, DefinitionCases) {
  const int count = LoadCases("state_definition_cases.lua");
  ASSERT_GT(count, 0);
  for (int i = 1; i <= count; i++) {
    const std::string index = std::to_string(i);
    EXPECT_EQ(Global(("RunDefinition(Cases[" + index + "])").c_str()), "")
        << Global(("Cases[" + index + "].name").c_str());
  }
}

TEST_F(LuiAnimationTest, AMaterialHandleAndTheDefaultMaterial) {
  // There is no Advance call here: with a duration of 0 the state's values must be in the
  // properties as soon as the call returns.
  ASSERT_EQ(Run("E = ConstructLUIElement() M.registerAnimationState(E, 'Lit', { material = Handle(1), font = Handle(2) })"
                " M.animateToStateInC(E, 'Lit', 0)"),
            "");
  LUIElement* e = nullptr;
  lua_getglobal(L, "E");
  e = LUI_ToElement(L, -1);
  // The element stays alive after the pop because the global E still refers to it.
  lua_pop(L, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->props.material, LUI_GetDefaultMaterial());
  EXPECT_TRUE(e->props.flags & LUI_FLAG_MATERIAL);
  EXPECT_TRUE(e->props.flags & LUI_FLAG_FONT);
  ASSERT_EQ(Run("F = ConstructLUIElement()"), "");
  lua_getglobal(L, "F");
  const LUIElement* fresh = LUI_ToElement(L, -1);
  lua_pop(L, 1);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->props.material, LUI_GetDefaultMaterial());
  // Rules out that the comparison above holds merely because both pointers are null.
  EXPECT_NE(LUI_GetDefaultMaterial(), nullptr);
  EXPECT_EQ(fresh->props.font, LUI_GetDefaultFont());
}

TEST_F(LuiAnimationTest, RowsRefuseWrongArguments) {
  ASSERT_EQ(Run("E = ConstructLUIElement() M.registerAnimationState(E, 'A', {})"), "");
  const char* const refused[] = {
      "M.registerAnimationState(E, 'A')",
      "M.registerAnimationState(E, 'A', ConstructLUIElement())",  // a userdata definition
      "M.registerAnimationState(E, {}, {})",
      "M.registerAnimationState(3, 'A', {})",
      "M.hasAnimationStateInC(E)",
      "M.getAnimationStateInC(E, true)",
      "M.animateToStateInC(E)",
      "M.animateToStateInC(E, 'A', '10')",
      "M.animateToStateInC(E, 'A', 10, 1)",
      "M.animateToStateInC(E, 'A', 10, nil, nil, 'yes')",
      "M.cancelAnimateToState(E, 1)",
  };
  for (const char* call : refused) {
    // Run gives "(empty)" for a call that raised an error with empty text, and an empty string for
    // one that went through.
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
  EXPECT_EQ(Global("M.hasAnimationStateInC(E, 'A')"), "true") << "a refused registration removes nothing";
  // Unchecked rows and checked rows given no live element do nothing.
  EXPECT_EQ(Global("select('#', M.getAnimationStateName({}))"), "0");
  EXPECT_EQ(Run("M.animateToStateInC(newproxy(), 'A', 10)"), "");
}

// The snapshot and the target go back to the pool with the element, and so do its states.
TEST_F(LuiAnimationTest, AnElementCollectedWhileAnimatingReturnsItsStates) {
  // Collecting first keeps leftovers of the start-up from being freed later and upsetting the
  // difference measured below.
  ASSERT_EQ(Run("collectgarbage('collect')"), "");
  const int before = LUI_CountLiveAnimationStates();
  // The element is a local, so nothing holds it once the chunk ends. It is 100 ms into a 1000 ms
  // transition, which is why the snapshot and the target still exist.
  ASSERT_EQ(Run("local e = New() Advance(e, 16, 0) M.animateToStateInC(e, 'Far', 1000) Advance(e, 100, 0)"), "");
  EXPECT_EQ(LUI_CountLiveAnimationStates(), before + 5) << "three registered, the snapshot and the target";
  ASSERT_EQ(Run("collectgarbage('collect')"), "");
  EXPECT_EQ(LUI_CountLiveAnimationStates(), before);
  // The freed slots serve again.
  ASSERT_EQ(Run("local e = New() M.animateToStateInC(e, 'B', 10) Advance(e, 5, 0) Keep = e"), "");
  EXPECT_EQ(LUI_CountLiveAnimationStates(), before + 5);
}

}  // namespace
