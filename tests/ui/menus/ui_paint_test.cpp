// Painting menu contexts as the render commands they leave on the virtual 640 x 480 screen:
// which menus are drawn and in what order, a closing menu held by its lerp, a close request
// fading its menu out before it closes, a scale lerp about
// the centre with the border unscaled, fades, materials named by a variable, the display texts
// of yes/no items, the focus leaving an item that turns invisible, and the item painters'
// colours, edit-field values and slider bars.

#include "ui/menus/ui_paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/cl_cgame.h"
#include "client/cl_keys.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/hud/cg_message_lines.h"
#include "client/cl_scrn.h"
#include "core/config/cmd_action.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "expression_builder.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_material_types.h"
#include "support/cmd_list_text.h"
#include "support/expect_error.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_local_vars.h"
#include "ui/menus/ui_list_box.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_start.h"
#include "ui/menus/ui_text.h"

namespace {

using q7test::I;
using q7test::StatementPool;

// The menu clock in milliseconds, moved by hand. Lerps follow this clock, while window fades, text
// colours, text scrolling and the ticker follow context->realTime, so a test moves the one that
// its subject reads.
int s_now;
int TestClock() { return s_now; }

// One drawn picture, with its colour bytes scaled back to 0..1.
struct Pic {
  float x, y, w, h;
  float r, g, b, a;
};

class MenuPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An earlier UI start of this program may have registered the settings in a table since
    // started over.
    UI_RegisterPaintDvars();
    R_InitCommandLists();
    // One virtual unit is one pixel here, so expected positions can be written as the menu
    // coordinates themselves.
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);
    UiContext_Reset(context.get());
    UI_SetMenuClockForTest(TestClock);
    s_now = 1000;
    context->realTime = 1000;
  }
  // The context holds pointers to the menus in `built`, so it is reset here, before the fixture's
  // members are destroyed. The null clock takes TestClock out again for later tests.
  void TearDown() override {
    UI_SetMenuClockForTest(nullptr);
    UiContext_Reset(context.get());
    R_ShutdownCommandLists();
  }

  // A menu whose window is a solid fill in a colour of its own (its red channel tells it apart).
  menuDef* AddMenu(const std::string& name, float red, bool fullScreen = false) {
    Built& m = built.emplace_back();
    m.name = name;
    m.def.data = &m.data;
    m.def.window.name = m.name.c_str();
    m.def.window.rect = {0, 0, 640, 480, 0, 0, {}};
    m.def.window.style = 1;
    const float back[4] = {red, 0, 0, 1};
    memcpy(m.def.window.backColor, back, sizeof(back));
    m.data.fullScreen = fullScreen;
    // A fade steps at most once per 10 ms and takes 0.5 off the alpha; the fading test counts on
    // both numbers.
    m.data.fadeCycle = 10;
    m.data.fadeAmount = 0.5f;
    // With a white focus colour, a colour channel read back from a focused item is directly the
    // factor applied to it.
    const float focus[4] = {1, 1, 1, 1};
    memcpy(m.data.focusColor, focus, sizeof(focus));
    menuDef* def = &m.def;
    menuList list = {"test.txt", 1, &def};
    UI_AddMenu(context.get(), &list, 0);
    return def;
  }
  // Appends a visible item to a menu made by AddMenu. It fills in rectClient and leaves
  // window.rect alone: the tests that call an item's painter directly, without UI_DrawMenus, set
  // window.rect themselves where they need it.
  itemDef* AddItem(menuDef* menu, int type, const char* text = nullptr) {
    Built& m = Of(menu);
    itemDef* item = &m.items.emplace_back();
    item->type = type;
    item->text = text;
    item->parent = menu;
    item->textScale = 0.5f;
    item->window.rectClient = {10, 20, 200, 30, 0, 0, {}};
    item->window.dynamicFlags[0] = WINDOW_VISIBLE;
    const float fore[4] = {0.5f, 0.5f, 0.5f, 1};
    memcpy(item->window.foreColor, fore, sizeof(fore));
    m.itemPointers.push_back(item);
    // The pointer vector may move its storage when it grows, so the menu's array pointer is taken
    // anew after each addition. The items themselves sit in a deque and keep their addresses.
    menu->items = m.itemPointers.data();
    menu->itemCount = static_cast<int>(m.itemPointers.size());
    return item;
  }
  struct Built {
    menuDefData data{};
    menuDef def{};
    std::string name;
    std::deque<itemDef> items;
    std::vector<itemDef*> itemPointers;
  };
  // Finds the record that owns a menu by address. A menu that AddMenu did not make throws, which
  // ends the test as failed instead of writing into a stranger's items.
  Built& Of(const menuDef* def) {
    for (Built& m : built) {
      if (&m.def == def) return m;
    }
    throw std::runtime_error("no such menu");
  }

  static std::vector<Pic> Pics() {
    std::vector<Pic> out;
    for (const GfxCmdDrawPic& p : q7test::CmdListCommands<GfxCmdDrawPic>(R_GetCurrentCommandList(), RC_DRAW_PIC)) {
      // Colours come back in steps of 1/255, so 0.5 may read as 0.502; checks on fractional
      // colours need a tolerance.
      out.push_back({p.x, p.y, p.w, p.h, p.color[0] / 255.0f, p.color[1] / 255.0f, p.color[2] / 255.0f,
                     p.color[3] / 255.0f});
    }
    return out;
  }
  static std::vector<GfxCmdDrawText> Texts() {
    return q7test::CmdListCommands<GfxCmdDrawText>(R_GetCurrentCommandList(), RC_DRAW_TEXT);
  }
  // The strings come in the order of Texts(), so an index into one list can be used for the other,
  // as the text item test does after comparing their sizes.
  static std::vector<std::string> TextStrings() {
    std::vector<std::string> out;
    for (const std::string& line : q7test::CmdListLines(R_GetCurrentCommandList())) {
      if (line.rfind("text \"", 0) == 0) out.push_back(line.substr(6, line.find('"', 6) - 6));
    }
    return out;
  }
  // The menus drawn, by their fill's red channel in tenths, bottom to top.
  static std::string DrawnMenus() {
    // Pictures of another size, such as items, are left out. A fill with red 0.3 adds the digit 3,
    // so menus told apart this way need distinct reds in tenths below one.
    std::string out;
    for (const Pic& p : Pics()) {
      if (p.w == 640 && p.h == 480) out += std::to_string(static_cast<int>(std::lround(p.r * 10)));
    }
    return out;
  }
  // Drops the recorded commands, so the next check sees what is drawn from here on. The context,
  // its menu stack and the clocks stay as they are.
  void NewFrame() {
    R_ShutdownCommandLists();
    R_InitCommandLists();
  }

  std::unique_ptr<UiContext> context = std::make_unique<UiContext>();
  // A deque, because adding a menu must not move the earlier ones: the context, the items' parent
  // pointers and the window names point into these records.
  std::deque<Built> built;
  StatementPool pool;
};

TEST_F(MenuPaintTest, AFullScreenMenuHidesWhatLiesBelowIt) {
  menuDef* base = AddMenu("base", 0.1f);
  menuDef* full = AddMenu("full", 0.2f, true);
  menuDef* popup = AddMenu("popup", 0.3f);
  menuDef* loose = AddMenu("loose", 0.4f);
  // This menu is made visible without being opened, so it is drawn although it is not on the
  // stack.
  Window_AddDynamicFlags(0, &loose->window, WINDOW_VISIBLE);
  Menus_Open(context.get(), base, 0);
  Menus_Open(context.get(), full, 0);
  Menus_Open(context.get(), popup, 0);
  UI_DrawMenus(context.get());
  EXPECT_EQ(DrawnMenus(), "23") << "the full-screen menu and the popup, bottom to top";
  // The main pass leaves the late pass pending, which is what lets UI_DrawMenusLate draw later on.
  EXPECT_EQ(context->latePassPending, 1);

  NewFrame();
  Menus_CloseNow(context.get(), full);
  UI_DrawMenus(context.get());
  EXPECT_EQ(DrawnMenus(), "413") << "without one, the visible menu off the stack first";

  NewFrame();
  // The flag moves the popup from the main pass to the late one, so its digit 3 disappears from
  // the first result and comes back after the late pass.
  popup->window.staticFlags |= WINDOW_STATIC_LATE_PASS;
  UI_DrawMenus(context.get());
  EXPECT_EQ(DrawnMenus(), "41");
  UI_DrawMenusLate(context.get());
  // The second call finds no pass pending. If it drew again, the result would end in a second 3.
  UI_DrawMenusLate(context.get());
  EXPECT_EQ(DrawnMenus(), "413") << "the late pass once after the main pass";
}

TEST_F(MenuPaintTest, AClosingFullScreenMenuIsDrawnUntilItsLerpEnds) {
  menuDef* under = AddMenu("under", 0.1f, true);
  menuDef* top = AddMenu("top", 0.2f, true);
  Menus_Open(context.get(), under, 0);
  Menus_Open(context.get(), top, 0);
  // The lerp runs from alpha 1 to 0 over half a second from 1000, so it ends at 1500: the frame at
  // 1250 falls inside it and the one at 1600 after it.
  menuLerp* alpha = &top->data->lerps[MENU_LERP_ALPHA][0];
  *alpha = {1, s_now, 1.0f, 0.0f, 0.5f, 0};
  // The menu stays on the stack for now; the closing is left to a later paint.
  Menu_CloseAfterLerps(context.get(), top);
  s_now = 1250;
  UI_DrawMenus(context.get());
  EXPECT_EQ(DrawnMenus(), "2");
  EXPECT_TRUE(Menus_IsOnStack(context.get(), top));

  NewFrame();
  // Nothing but the paint runs between these checks, so it is UI_DrawMenus that takes the menu off
  // the stack. The same frame already draws the menu below, leaving no empty frame in between.
  s_now = 1600;
  UI_DrawMenus(context.get());
  EXPECT_FALSE(Menus_IsOnStack(context.get(), top)) << "closed in the frame its lerp ended";
  EXPECT_EQ(DrawnMenus(), "1") << "the next full-screen menu down is the anchor";
  EXPECT_EQ(Menus_GetFocused(context.get()), under);
}

// The close request's script starts the lerp; the paint that finds it over closes the menu and
// runs its onClose, which marks a local variable.
TEST_F(MenuPaintTest, ACloseRequestFadesItsMenuOutAndClosesItAfterTheLerp) {
  // The close request carries a script as text, so this test sets up the parser, which the fixture
  // does not. The static keeps the main thread from being set up more than once.
  static const bool parsing = (Sys_InitMainThread(), true);
  (void)parsing;
  Com_InitParse();
  menuDef* under = AddMenu("under", 0.1f);
  menuDef* fading = AddMenu("fading", 0.2f);
  // A material tinted by the window colour, whose alpha follows the lerp (a fill keeps its own).
  Material picture{};
  fading->window.style = 3;
  fading->window.background = &picture;
  menuEventHandler lerp{};
  lerp.eventData.unconditionalScript = "lerp alpha from 1 to 0 over 0.5";
  menuEventHandler* lerpList[1] = {&lerp};
  menuEventHandlerSet onCloseRequest{1, lerpList};
  // onClose sets "closed" to 1. The variable does not exist before, so finding it tells that the
  // handler has run and in which frame.
  menuSetLocalVarHandler mark{"closed", pool.Make({I(1)})};
  menuEventHandler markHandler{};
  markHandler.eventData.setLocalVarData = &mark;
  markHandler.eventType = EVENT_SET_LOCAL_VAR_INT;
  menuEventHandler* markList[1] = {&markHandler};
  menuEventHandlerSet onClose{1, markList};
  fading->data->onCloseRequest = &onCloseRequest;
  fading->data->onClose = &onClose;
  Menus_Open(context.get(), under, 0);
  Menus_Open(context.get(), fading, 0);
  // Runs the onCloseRequest script, which starts the lerp at 1000; the menu is still on the stack
  // in the frames that follow.
  Menus_RequestClose(context.get(), fading);

  struct Frame {
    int at;
    bool onStack;
    float alpha;  // of the fading menu's fill; negative: not drawn
  };
  // The alpha is 1 - (at - 1000) / 500, so 1250 gives 0.5. At 1500 it is 0 but the menu is still
  // open: the lerp counts as over from the first millisecond past its end, hence the frame at
  // 1501.
  const Frame frames[] = {{1000, true, 1.0f}, {1250, true, 0.5f}, {1500, true, 0.0f}, {1501, false, -1.0f}};
  for (const Frame& f : frames) {
    NewFrame();
    s_now = f.at;
    UI_DrawMenus(context.get());
    EXPECT_EQ(Menus_IsOnStack(context.get(), fading), f.onStack) << f.at;
    // Stays at -1 if no picture matches, which sets a menu that is not drawn apart from one drawn
    // with alpha 0.
    float alpha = -1.0f;
    for (const Pic& p : Pics()) {
      // The tinted picture comes out with full red while the fill below has 0.1, so the red
      // channel picks out the fading menu.
      if (p.w == 640 && p.r == 1.0f) alpha = p.a;
    }
    EXPECT_NEAR(alpha, f.alpha, 0.01f) << f.at;
    const LocalVar* closed = UI_FindLocalVar(&context->localVars, "closed");
    EXPECT_EQ(closed ? UI_LocalVarAsInt(closed) : 0, f.onStack ? 0 : 1) << "onClose once the lerp is over, at " << f.at;
  }
  EXPECT_EQ(Menus_GetFocused(context.get()), under);
}

TEST_F(MenuPaintTest, AScaleLerpGrowsTheBackgroundAboutItsCentreAndLeavesTheBorder) {
  menuDef* menu = AddMenu("scaled", 0.5f);
  menu->window.rect = {100, 100, 200, 100, 0, 0, {}};
  menu->window.border = 1;
  menu->window.borderSize = 2;
  const float border[4] = {0, 1, 0, 1};
  memcpy(menu->window.borderColor, border, sizeof(border));
  Menus_Open(context.get(), menu, 0);
  // From scale 1 to 2 over one second, so half a second later, at 1500, the factor is 1.5.
  menu->data->lerps[MENU_LERP_SCALE][0] = {1, s_now, 1.0f, 2.0f, 1.0f, 0};
  s_now = 1500;
  UI_DrawMenus(context.get());
  const std::vector<Pic> pics = Pics();
  // The background comes first, then the four border edges. The scaled size is 196 x 1.5 = 294 by
  // 96 x 1.5 = 144; taking half of each from the centre (200, 150) gives the corner (53, 78).
  ASSERT_EQ(pics.size(), 5u);
  // The inset rectangle (102, 102, 196, 96) at 1.5 about its centre (200, 150).
  EXPECT_FLOAT_EQ(pics[0].x, 53);
  EXPECT_FLOAT_EQ(pics[0].y, 78);
  EXPECT_FLOAT_EQ(pics[0].w, 294);
  EXPECT_FLOAT_EQ(pics[0].h, 144);
  // Top, bottom, left and right at scale one: the bottom edge is at 100 + 100 - 2 = 198, the right
  // one at 100 + 200 - 2 = 298, and the sides fill the 96 units between top and bottom.
  const struct {
    float x, y, w, h;
  } edges[] = {{100, 100, 200, 2}, {100, 198, 200, 2}, {100, 102, 2, 96}, {298, 102, 2, 96}};
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(pics[1 + i].x, edges[i].x) << i;
    EXPECT_FLOAT_EQ(pics[1 + i].y, edges[i].y) << i;
    EXPECT_FLOAT_EQ(pics[1 + i].w, edges[i].w) << i;
    EXPECT_FLOAT_EQ(pics[1 + i].h, edges[i].h) << i;
    EXPECT_FLOAT_EQ(pics[1 + i].g, 1.0f) << i;
  }
}

TEST_F(MenuPaintTest, AFadingBackgroundHidesItsItemAtAlphaZero) {
  menuDef* menu = AddMenu("menu", 0.5f);
  itemDef* item = AddItem(menu, ITEM_TYPE_TEXT);
  Material faded{};
  item->window.style = 1;
  item->window.background = &faded;
  // Two steps of 0.5 are needed: the first leaves 0.25, the second reaches zero, where the item is
  // hidden and its fading flag cleared.
  item->window.backColor[3] = 0.75f;
  item->window.dynamicFlags[0] |= WINDOW_FADINGOUT;
  Menus_Open(context.get(), menu, 0);
  context->realTime = 1001;
  UI_DrawMenus(context.get());
  EXPECT_FLOAT_EQ(item->window.backColor[3], 0.25f);
  EXPECT_TRUE(Window_HasDynamicFlags(0, &item->window, WINDOW_VISIBLE));
  // realTime has not moved since the last paint, so this one must not take a second step, however
  // often a frame is painted.
  UI_DrawMenus(context.get());
  EXPECT_FLOAT_EQ(item->window.backColor[3], 0.25f) << "one step per fade cycle";
  // 11 ms after the first step, more than the fade cycle of 10.
  context->realTime = 1012;
  UI_DrawMenus(context.get());
  EXPECT_FALSE(Window_HasDynamicFlags(0, &item->window, WINDOW_VISIBLE));
  EXPECT_FALSE(Window_HasDynamicFlags(0, &item->window, WINDOW_FADINGOUT));
}

TEST_F(MenuPaintTest, KindsShowTheirTextsAndMaterials) {
  Dvar_RegisterString(Dvar_HashName("paint_test_material"), "paint_test_material", "Paint_Test_Pic", 0);
  menuDef* menu = AddMenu("menu", 0.5f);
  itemDef* picture = AddItem(menu, ITEM_TYPE_TEXT, "hidden under the picture");
  // Style 5 takes its picture from the material named by the item's variable. The background
  // pointer starts null, and painting fills it in.
  picture->window.style = 5;
  picture->dvar = "paint_test_material";
  itemDef* yesNo = AddItem(menu, ITEM_TYPE_YESNO);
  Menus_Open(context.get(), menu, 0);
  UI_DrawMenus(context.get());
  ASSERT_NE(picture->window.background, nullptr) << "the material the variable names";
  bool pictureDrawn = false;
  // The item is found by its rectangle, since the menu's own fill is in the list as well.
  for (const Pic& p : Pics()) pictureDrawn |= p.x == 10 && p.y == 20 && p.w == 200 && p.h == 30;
  EXPECT_TRUE(pictureDrawn);
  EXPECT_EQ(TextStrings(), std::vector<std::string>{"EXE_NO"}) << "no text over the picture";
  // The painter stores the text it chose in the item; this one has no variable to read and so
  // shows the "no" text.
  EXPECT_STREQ(yesNo->text, "EXE_NO");
}

TEST_F(MenuPaintTest, AnItemTurningInvisibleLosesTheFocus) {
  menuDef* menu = AddMenu("menu", 0.5f);
  itemDef* item = AddItem(menu, ITEM_TYPE_BUTTON, "go");
  Menus_Open(context.get(), menu, 0);
  item->window.dynamicFlags[0] |= WINDOW_HASFOCUS;
  UI_DrawMenus(context.get());
  EXPECT_TRUE(Window_HasDynamicFlags(0, &item->window, WINDOW_HASFOCUS));
  // An expression with the constant value 0 makes the item invisible. The first paint kept the
  // focus, so the change comes from this alone.
  item->visibleExp = pool.Make({I(0)});
  UI_DrawMenus(context.get());
  EXPECT_FALSE(Window_HasDynamicFlags(0, &item->window, WINDOW_HASFOCUS));
}

// Base for tests of single items. The menu is open but has style 0 instead of AddMenu's solid
// fill, so the pictures recorded are those of the items.
class ItemPaintTest : public MenuPaintTest {
 protected:
  void SetUp() override {
    MenuPaintTest::SetUp();
    menu = AddMenu("menu", 0.5f);
    menu->window.style = 0;
    Menus_Open(context.get(), menu, 0);
  }
  menuDef* menu = nullptr;
};

TEST_F(ItemPaintTest, FocusBreathesBlinkingAlternatesAndDisabledHoldsItsColour) {
  itemDef* item = AddItem(menu, ITEM_TYPE_BUTTON, "go");
  item->window.dynamicFlags[0] |= WINDOW_HASFOCUS;
  float lowest = 1, highest = 0, color[4];
  int firstLow = -1, nextLow = -1;
  // One sample per millisecond over 1200 ms covers two full periods of about 471 ms, so two low
  // points are sure to be met.
  for (int t = 0; t < 1200; t++) {
    context->realTime = t;
    Item_GetTextColor(context.get(), item, color);
    lowest = std::min(lowest, color[0]);
    highest = std::max(highest, color[0]);
    // A colour within 0.002 of the lowest value, 0.8, counts as a low point. It lasts several
    // samples, so the next one is looked for more than 100 ms after the first.
    if (color[0] < 0.802f && firstLow < 0) firstLow = t;
    else if (color[0] < 0.802f && firstLow >= 0 && t - firstLow > 100 && nextLow < 0) nextLow = t;
  }
  EXPECT_NEAR(lowest, 0.8f, 2e-3f) << "80 % of the focus colour";
  EXPECT_NEAR(highest, 1.0f, 2e-3f);
  EXPECT_NEAR(nextLow - firstLow, 2 * M_PI * 75, 75) << "a period of about 2 pi x 75 ms";

  item->window.dynamicFlags[0] &= ~WINDOW_HASFOCUS;
  item->textStyle = 1;
  // 356 / 256 gives step 1, which is odd, and 612 / 256 further down gives step 2, which is even.
  context->realTime = 256 + 100;
  Item_GetTextColor(context.get(), item, color);
  EXPECT_FLOAT_EQ(color[0], 0.5f) << "odd 256 ms steps show the plain colour";
  context->realTime = 512 + 100;
  Item_GetTextColor(context.get(), item, color);
  EXPECT_LT(color[0], 0.5f) << "even steps pulse";

  const float disabled[4] = {0.2f, 0.3f, 0.4f, 0.6f};
  memcpy(item->window.disableColor, disabled, sizeof(disabled));
  item->disabledExp = pool.Make({I(1)});
  item->window.dynamicFlags[0] |= WINDOW_HASFOCUS;
  // A constant menu alpha of 0.5 would turn the 0.6 of the disabled colour into 0.3. The exact
  // match below shows that neither this nor the focus flag changes a disabled item's colour.
  menu->data->lerps[MENU_LERP_ALPHA][0] = {1, s_now, 0.5f, 0.5f, 1.0f, 0};
  Item_GetTextColor(context.get(), item, color);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(color[i], disabled[i]) << i;
}

// A text item's drawer: the plain text without a glow colour, the effect text with one (typing
// itself in from its decay values), the glowing subtitle text for a cinematic subtitle, and for a
// wrapped item its lines inside its rectangle, the extent becoming its text rectangle.
TEST_F(ItemPaintTest, TextItemsDrawPlainGlowingAsSubtitlesOrWrapped) {
  UI_LoadAssets();  // the letter effect's materials
  AddItem(menu, ITEM_TYPE_TEXT, "plain");
  itemDef* glowing = AddItem(menu, ITEM_TYPE_TEXT, "glowing");
  const float glow[4] = {0.2f, 0.4f, 1.0f, 1.0f};
  memcpy(glowing->glowColor, glow, sizeof(glow));
  // The birth time and the letter time come back below as the command's revealStart and
  // revealPerChar.
  glowing->decayBirthTime = 500;
  glowing->decayLetterTime = 40;
  glowing->decayStartTime = 4000;
  glowing->decayDuration = 700;
  itemDef* subtitle = AddItem(menu, ITEM_TYPE_TEXT, "not shown");
  // This flag marks the item as a cinematic subtitle. Its own text is then not drawn; the fixed
  // string checked below takes its place.
  subtitle->itemFlags = 0x2;
  itemDef* wrapped = AddItem(menu, ITEM_TYPE_TEXT, "a text of many words that cannot stand on one line of its item");
  wrapped->window.staticFlags |= WINDOW_STATIC_WRAPPED;
  wrapped->window.rectClient = {40, 200, 120, 100, 0, 0, {}};
  UI_DrawMenus(context.get());

  const std::vector<std::string> strings = TextStrings();
  const std::vector<GfxCmdDrawText> texts = Texts();
  ASSERT_EQ(strings.size(), texts.size());
  // Three one-line texts and at least two wrapped lines. Being an ASSERT, it stops the test before
  // the indices up to 4 below could run past the end.
  ASSERT_GE(strings.size(), 5u);
  EXPECT_EQ(strings[0], "plain");
  EXPECT_EQ(texts[0].flags & (GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_DECODE), 0u);
  EXPECT_EQ(strings[1], "glowing");
  EXPECT_EQ(texts[1].flags & (GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_DECODE), GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_DECODE);
  EXPECT_EQ(texts[1].revealStart, 500);
  EXPECT_EQ(texts[1].revealPerChar, 40);
  EXPECT_EQ(strings[2], "NOT USING CINEMATIC_SUBTITLES");
  EXPECT_EQ(texts[2].flags & (GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_EXTRA_GLOW), GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_EXTRA_GLOW);

  const FontHandle* font = UI_GetFontHandle(CL_GetActiveScreenMapping(0), 0);
  for (size_t i = 3; i < strings.size(); i++) {
    EXPECT_GE(texts[i].x, 40.0f) << strings[i];
    // The item's right edge is 40 + 120 = 160; the extra half unit allows for rounding of the text
    // width.
    EXPECT_LE(texts[i].x + UI_TextWidth(strings[i].c_str(), 0, font, 0.5f), 160.5f) << strings[i];
    if (i > 3) {
      EXPECT_GT(texts[i].y, texts[i - 1].y) << "lines go down";
    }
  }
  EXPECT_GE(strings.size() - 3, 2u) << "broken into lines";
  const menuRect& r = wrapped->textRect[0];
  EXPECT_GE(r.x, 40.0f);
  EXPECT_LE(r.x + r.w, 160.5f);
  EXPECT_GT(r.h, texts[4].y - texts[3].y) << "the extent covers the lines drawn";
}

TEST_F(ItemPaintTest, EditFieldsShowTheirValues) {
  Dvar_RegisterString(Dvar_HashName("paint_test_password"), "paint_test_password", std::string(30, 'x').c_str(), 0);
  Dvar_RegisterFloat(Dvar_HashName("paint_test_decimal"), "paint_test_decimal", 2.5f, 0.0f, 10.0f, 0);
  itemEditFieldData password{}, decimal{};
  itemDef* a = AddItem(menu, ITEM_TYPE_PASSWORDFIELD, "Password");
  a->dvar = "paint_test_password";
  a->typeData = &password;
  // The type data comes in a different structure for each kind of item, so dataType is set along
  // with the typeData pointer.
  a->dataType = ITEM_TYPE_PASSWORDFIELD;
  itemDef* b = AddItem(menu, ITEM_TYPE_DECIMALFIELD, "Decimal");
  b->dvar = "paint_test_decimal";
  b->typeData = &decimal;
  b->dataType = ITEM_TYPE_DECIMALFIELD;
  UI_DrawMenus(context.get());
  // The password shows one star per character, thirty in total, and the decimal field two digits
  // after the point: 2.5 becomes "2.50".
  EXPECT_EQ(TextStrings(), (std::vector<std::string>{"Password", std::string(30, '*'), "Decimal", "2.50"}));
}

TEST_F(ItemPaintTest, ASliderFillsItsTrackByTheValue) {
  Dvar_RegisterFloat(Dvar_HashName("paint_test_slider"), "paint_test_slider", 0.25f, 0.0f, 1.0f, 0);
  // The filled part is 96 x (value - min) / (max - min), held within the track. For the value 0.25
  // that is 24; with the range reversed it is 0.75 of the track, or 72; with a maximum of 0.1 the
  // 2.5 is cut to 1, or 96.
  const struct {
    float minVal, maxVal, filled;
  } cases[] = {{0, 1, 24}, {1, 0, 72}, {0, 0.1f, 96}};
  for (const auto& c : cases) {
    NewFrame();
    itemEditFieldData range{c.minVal, c.maxVal, 0, 0, 0, 0, 0, 0};
    // This item is not added to the menu. It is painted directly, so it needs its own window.rect.
    itemDef item{};
    item.type = ITEM_TYPE_SLIDER;
    item.dataType = ITEM_TYPE_SLIDER;
    item.typeData = &range;
    item.dvar = "paint_test_slider";
    item.parent = menu;
    item.window.rect = {10, 20, 200, 30, 0, 0, {}};
    Item_PaintSlider(context.get(), &item);
    const std::vector<Pic> pics = Pics();
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_FLOAT_EQ(pics[0].w, UI_SLIDER_WIDTH) << "the black track";
    EXPECT_FLOAT_EQ(pics[0].a, 1.0f);
    EXPECT_NEAR(pics[1].w, c.filled, 1e-4f) << c.minVal << ".." << c.maxVal;
  }
}

}  // namespace

namespace {

class TextScrollTest : public ItemPaintTest {
 protected:
  void SetUp() override {
    ItemPaintTest::SetUp();
    // The four settings must be registered before they are looked up by hash and set below.
    UI_RegisterTextScrollDvars();
    // One second of waiting, 20 units a second, two seconds of holding and half a second for each
    // fade; the times expected in the tests follow from these.
    const struct {
      const char* name;
      float value;
    } kSettings[] = {{"ui_textScrollDelay", 1}, {"ui_textScrollSpeed", 20}, {"ui_textScrollPause", 2},
                     {"ui_textScrollFade", 0.5f}};
    for (const auto& s : kSettings) Dvar_SetFloat(Dvar_FindByHash(Dvar_HashName(s.name)), s.value);
    item = AddItem(menu, ITEM_TYPE_TEXTSCROLL, "one two three four five six seven eight nine ten");
    item->dataType = ITEM_TYPE_TEXTSCROLL;
    item->typeData = &scroll;
    item->window.staticFlags |= WINDOW_STATIC_WRAPPED;
    font = UI_GetFontHandle(CL_GetActiveScreenMapping(0), 0);
  }
  // The layout rectangle that leaves the text `overflow` units below its bottom.
  UIRectDef Layout(float overflow) const {
    // The height of 1000 serves while measuring and is then replaced: a wrapped height of H with
    // an overflow of 40 gives a rectangle H - 40 high.
    UIRectDef r{40, 100, 80, 1000, 0, 0};
    r.h = Text_GetWrappedHeight(item->text, &r, font, item->textScale, UI_TEXT_ALIGN_TOP) - overflow;
    return r;
  }
  itemTextScrollData scroll{0};
  itemDef* item = nullptr;
  const FontHandle* font = nullptr;
};

TEST_F(TextScrollTest, AnOverflowingTextWaitsScrollsHoldsFadesOutAndComesBackAtTheTop) {
  const UIRectDef layout = Layout(40);
  ASSERT_GT(layout.h, 0.0f);
  // An overflow of 40 at 20 units a second takes 2 s, so after the delay the text scrolls from
  // 1000 to 3000, holds until 5000, fades out until 5500 and fades in at the top until 6000. 5250
  // and 5750 lie in the middle of the two fades, hence the alpha of 0.5.
  const struct {
    int ms;  // since the start
    float offset;
    float alpha;
  } kCases[] = {
      {500, 0, 1},     // the start delay
      {1000, 0, 1},    {2000, 20, 1},   {2900, 38, 1},  // 20 units a second
      {3500, 40, 1},   {4900, 40, 1},                    // the last line holds for the pause
      {5250, 40, 0.5f},                                  // fading out at the end
      {5750, 0, 0.5f},                                   // fading in at the top
  };
  for (const auto& c : kCases) {
    scroll.startTime = 10000;
    context->realTime = 10000 + c.ms;
    float colour[4] = {1, 1, 1, 1};
    EXPECT_NEAR(Item_GetTextScrollOffset(context.get(), item, 0, &layout, item->text, font, UI_TEXT_ALIGN_TOP, colour),
                c.offset, 1e-3f)
        << c.ms;
    EXPECT_NEAR(colour[3], c.alpha, 1e-3f) << c.ms;
    // Within a cycle the start time must stay put, or the offsets, which are counted from it,
    // would begin again.
    EXPECT_EQ(scroll.startTime, 10000) << c.ms;
  }
  // After the fade in the cycle starts again from now.
  context->realTime = 16600;
  float colour[4] = {1, 1, 1, 1};
  EXPECT_EQ(Item_GetTextScrollOffset(context.get(), item, 0, &layout, item->text, font, UI_TEXT_ALIGN_TOP, colour), 0);
  EXPECT_EQ(scroll.startTime, 16600);

  const UIRectDef fits = Layout(0);
  context->realTime = 12000;
  EXPECT_EQ(Item_GetTextScrollOffset(context.get(), item, 0, &fits, item->text, font, UI_TEXT_ALIGN_TOP, colour), 0)
      << "a text that fits never moves";
}

TEST_F(TextScrollTest, ThePaintedLinesMoveUpWithTheOffset) {
  const UIRectDef layout = Layout(40);
  item->window.rectClient = {layout.x, layout.y, layout.w, layout.h, 0, 0, {}};
  // Paints one frame at a given time after the scroll's start and gives the height of its first
  // line, or 0 if no text was drawn.
  auto firstLine = [&](int ms) {
    R_ShutdownCommandLists();
    R_InitCommandLists();
    scroll.startTime = 10000;
    context->realTime = 10000 + ms;
    UI_DrawMenus(context.get());
    const std::vector<GfxCmdDrawText> texts = Texts();
    return texts.empty() ? 0.0f : texts[0].y;
  };
  const float still = firstLine(500);
  // 2000 ms is one second past the delay, so the line has risen by 20 units; the tolerance allows
  // for rounding of the painted position.
  EXPECT_NEAR(firstLine(2000), still - 20, 0.6f);
}

}  // namespace

namespace {

TEST_F(ItemPaintTest, AKeyBindingItemShowsItsCommandsKeyOrThatItWaits) {
  itemDef* bind = AddItem(menu, ITEM_TYPE_BIND, "Fire");
  // For a key binding item this field holds a command, not the name of a variable.
  bind->dvar = "+attack";
  // Bindings left from elsewhere could put a second key on the command, so the list is emptied
  // before the one binding is made.
  CL_ClearAllBindings();
  CL_SetKeyBinding(0, 'f', Cmd_FindActionCommand("+attack"));
  UI_DrawMenus(context.get());
  EXPECT_EQ(TextStrings(), std::vector<std::string>{"F"});
  EXPECT_STREQ(bind->text, "");

  R_ShutdownCommandLists();
  R_InitCommandLists();
  UI_SetBindingItem(bind);
  UI_DrawMenus(context.get());
  const std::vector<std::string> strings = TextStrings();
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_NE(strings[0].find("MENU_BIND_KEY_PENDING"), std::string::npos) << strings[0];
  // The waiting item is kept outside the fixture, and this one is destroyed with it, so the
  // pointer is taken back here.
  UI_SetBindingItem(nullptr);
  CL_ClearAllBindings();
}

}  // namespace

namespace {

// Ten server rows in a list of five 20-unit rows (a 102-unit box at 10, 20, 200 wide).
class ListBoxPaintTest : public ItemPaintTest {
 protected:
  void SetUp() override {
    ItemPaintTest::SetUp();
    UIFeederFixtureForTest* servers = UI_GetFeederFixtureForTest();
    *servers = {};
    // Ten rows of text are filled in here, while the number of rows the list sees is the separate
    // `count`, which the tests set.
    for (int r = 0; r < 10; r++) snprintf(servers->cells[r][0], UI_FIXTURE_TEXT_SIZE, "row %d", r);
    list = AddItem(menu, ITEM_TYPE_LISTBOX);
    list->dataType = ITEM_TYPE_LISTBOX;
    list->typeData = &data;
    list->special = UI_FEEDER_FIXTURE_FOR_TEST;
    // Five rows of 20 units plus one unit of margin at the top and bottom make 102.
    list->window.rectClient = {10, 20, 200, 102, 0, 0, {}};
    data.elementHeight = 20;
    data.elementWidth = 150;
  }
  void TearDown() override {
    *UI_GetFeederFixtureForTest() = {};
    ItemPaintTest::TearDown();
  }
  itemListBoxData data{};
  itemDef* list = nullptr;
};

TEST_F(ListBoxPaintTest, TheShownRowsAndTheThumbFollowTheFirstRowAndAShrinkingFeeder) {
  // Five of ten rows fit, so the thumb takes half of the 82-unit track, 41, and the other 41 are
  // shared by the five possible steps: 8.2 a row. With the first row at 3 it stands 24.6 below its
  // top position of 31.
  const struct {
    int rows, start, noScrollBars;
    std::vector<std::string> texts;
    float thumbY;  // < 0: no thumb
  } kCases[] = {
      {10, 3, 0, {"row 3", "row 4", "row 5", "row 6", "row 7"}, 22 + 3 * 8.2f + 9},
      {10, 0, 0, {"row 0", "row 1", "row 2", "row 3", "row 4"}, 22 + 9},
      {10, 3, 1, {"row 3", "row 4", "row 5", "row 6", "row 7"}, -1},
      {4, 3, 0, {"row 0", "row 1", "row 2", "row 3"}, -1},  // the rows left: all shown from the top
      {0, 3, 0, {}, -1},
  };
  for (const auto& c : kCases) {
    NewFrame();
    UI_GetFeederFixtureForTest()->count = c.rows;
    // Set again for each case, even beyond what the feeder has left, so that the painter has to
    // bring it back into range.
    data.startPos[0] = c.start;
    data.noScrollBars = c.noScrollBars;
    UI_DrawMenus(context.get());
    EXPECT_EQ(TextStrings(), c.texts) << c.rows << " " << c.start;
    int thumbs = 0;
    for (const Pic& p : Pics()) {
      // The scroll bar is the column at x 200, 8 wide. Its pictures 8 and 100 high are not the
      // thumb, and neither are those outside the column.
      if (p.x != 200 || p.w != 8 || p.h == 8 || p.h == 100) continue;
      thumbs++;
      EXPECT_NEAR(p.y, c.thumbY, 1e-3f);
      EXPECT_FLOAT_EQ(p.h, 41) << "half the 82-unit track";
    }
    EXPECT_EQ(thumbs, c.thumbY < 0 ? 0 : 1) << c.rows << " " << c.start << " " << c.noScrollBars;
  }
}

TEST_F(ListBoxPaintTest, TheSelectedRowIsFilledOnlyWhileTheFocusedListHighlightsIt) {
  const float outline[4] = {0, 0, 1, 1};
  memcpy(list->window.outlineColor, outline, sizeof(outline));
  list->window.style = 1;  // no row backgrounds: the selection's fill is the only blue one
  // ListBox_Paint is called directly, so the rectangle on the screen is given here.
  list->window.rect = list->window.rectClient;
  UI_GetFeederFixtureForTest()->count = 10;
  list->cursorPos[0] = 2;
  const struct {
    uint32_t flags;
    bool filled;
  } kCases[] = {{WINDOW_HASFOCUS | WINDOW_LB_HIGHLIGHT, true}, {WINDOW_HASFOCUS, false}, {WINDOW_LB_HIGHLIGHT, false}};
  for (const auto& c : kCases) {
    NewFrame();
    // Replaces the two flags under test and keeps the others, such as the item's visibility.
    list->window.dynamicFlags[0] = (list->window.dynamicFlags[0] & ~(WINDOW_HASFOCUS | WINDOW_LB_HIGHLIGHT)) | c.flags;
    ListBox_Paint(context.get(), list);
    int fills = 0;
    for (const Pic& p : Pics()) {
      if (p.b != 1 || p.r != 0) continue;
      fills++;
      // The list's top 20, a margin of 1, two rows of 20 and 2 more give 63.
      EXPECT_FLOAT_EQ(p.y, 20 + 1 + 2 * 20 + 2) << "the third row";
      EXPECT_FLOAT_EQ(p.w, 200 - 4 - 8) << "less the scroll bar";
    }
    EXPECT_EQ(fills, c.filled ? 1 : 0) << c.flags;
  }
}

TEST_F(ItemPaintTest, AGameMessageWindowItemChecksItsIndexAndMode) {
  itemDef* item = AddItem(menu, ITEM_TYPE_GAME_MESSAGE_WINDOW);
  // The indices are checked while the client game runs; the last call of this test shows that the
  // painter otherwise leaves before the check.
  g_clCGameTime[0].cgameRunning = 1;
  // Index and mode both run from 0 to 3, so the case {3, 3} is the highest pair accepted and must
  // raise no error.
  const struct {
    int index, mode;
    const char* error;
  } kCases[] = {
      {4, 0, "Game message window index 4 is not valid. Must be in [0, 4)."},
      {-1, 0, "Game message window index -1 is not valid."},
      {1, 4, "Game message window mode 4 is not valid."},
      {3, 3, nullptr},
  };
  for (const auto& c : kCases) {
    item->gameMsgWindowIndex = c.index;
    item->gameMsgWindowMode = c.mode;
    if (c.error) {
      Q7_EXPECT_COM_ERROR(GameMsgWindowItem_Paint(context.get(), item), ERR_DROP, c.error);
    } else {
      GameMsgWindowItem_Paint(context.get(), item);
    }
  }
  g_clCGameTime[0].cgameRunning = 0;
  item->gameMsgWindowIndex = 9;
  GameMsgWindowItem_Paint(context.get(), item);  // nothing without the client game
}

TEST_F(ItemPaintTest, ATickerStaysIdleUntilStartedThenRisesPausesAndRisesOut) {
  itemTickerData ticker{};
  const int32_t speed = 100;
  // The ticker's data is a plain byte block with the speed as a 32-bit integer at offset 4. The
  // copy avoids reading or writing it through a pointer of another type.
  memcpy(ticker.bytes + 4, &speed, sizeof(speed));
  itemDef* item = AddItem(menu, ITEM_TYPE_NEWSTICKER, "news");
  item->dataType = ITEM_TYPE_NEWSTICKER;
  item->typeData = &ticker;
  item->window.rect = {10, 20, 600, 30, 0, 0, {}};
  TickerItem_Reset(context.get(), item);
  TickerState* t = UI_GetTickerStateForTest(0);
  // After a reset the line waits one item height, 30 units, below its place.
  EXPECT_FLOAT_EQ(t->offsetY, 30);
  context->realTime += 100;
  TickerItem_Paint(context.get(), item);
  EXPECT_TRUE(Texts().empty()) << "idle";
  t->state = 1;
  // At 100 units a second, 100 ms lift the line from 30 to 20. The next 250 ms would take it to
  // -5, but it stops at 0 in state 2 and holds there for 5000 ms: 4999 are not enough, one more
  // starts state 5. It then rises to -20, and on reaching -30, a full height above, it starts
  // again at 30.
  const struct {
    int ms;
    int state;
    float offsetY;
  } kSteps[] = {{100, 1, 20}, {250, 2, 0}, {4999, 2, 0}, {1, 5, 0}, {200, 5, -20}, {100, 5, 30}};
  for (const auto& s : kSteps) {
    NewFrame();
    context->realTime += s.ms;
    TickerItem_Paint(context.get(), item);
    EXPECT_EQ(t->state, s.state) << s.ms;
    EXPECT_FLOAT_EQ(t->offsetY, s.offsetY) << s.ms;
    EXPECT_EQ(TextStrings(), std::vector<std::string>{"news"}) << "the line is drawn while it moves";
  }
  item->text = "";
  TickerItem_Paint(context.get(), item);
  EXPECT_EQ(t->state, 5) << "an empty line only resets the offsets";
  item->text = nullptr;
  // Unlike an empty text, a null one puts the ticker back into its idle state.
  TickerItem_Paint(context.get(), item);
  EXPECT_EQ(t->state, 0);
}

// The client game's centre print as the owner draw shows where the item places it: its middle
// on the rectangle's x.
TEST_F(ItemPaintTest, AnOwnerDrawGoesAfterItsItemsTextOrOnItsRectangle) {
  // The client game's owner draws come only while it runs.
  g_clCGameTime[0].cgameRunning = 1;
  cgameGlob[0].time = 5000;
  *CG_GetCenterPrint(0) = CgCenterPrint{};
  // The hex escape ends before the w, which is not a hex digit, so the string begins with one
  // control character. The expected texts do not contain it.
  CG_CenterPrint(0, "\x1fwell done", 1);
  const struct {
    const char* text;
    std::vector<std::string> shown;
    float gap;  // after the text's rectangle; < 0: the item's own x
  } cases[] = {
      {nullptr, {"well done"}, -1},
      {"Label", {"Label", "well done"}, 8},
      {"", {"well done"}, 0},
  };
  for (const auto& c : cases) {
    itemDef* item = AddItem(menu, ITEM_TYPE_OWNERDRAW, c.text);
    item->window.ownerDraw = CG_OWNERDRAW_CENTER_PRINT;
    NewFrame();
    UI_DrawMenus(context.get());
    EXPECT_EQ(TextStrings(), c.shown) << (c.text ? c.text : "no text");
    const std::vector<GfxCmdDrawText> texts = Texts();
    ASSERT_FALSE(texts.empty());
    const FontHandle* font = Item_GetFont(0, item);
    ASSERT_NE(font, nullptr);
    // The print is centred on its x, while a text command holds the left edge, so half the width
    // is taken off below.
    const float half = static_cast<float>(UI_TextWidth("well done", 0, font, item->textScale)) * 0.5f;
    const menuRect& r = item->textRect[0];
    // With a label, the print goes 8 units past the end of the label's rectangle; with an empty
    // text, right at the end of that rectangle; with no text, at the item's own x.
    const float x = c.gap < 0 ? item->window.rect.x : r.x + r.w + c.gap;
    EXPECT_NEAR(texts.back().x, x - half, 0.51f) << (c.text ? c.text : "no text");
    if (c.gap > 0) {
      EXPECT_NEAR(r.w, UI_TextWidth("Label", 0, font, item->textScale), 0.51f);
    }
    // The menu from SetUp is the last one built. Its item is taken out so that the next case draws
    // one item, and itemCount goes to zero because the menu still points at the emptied array.
    built.back().items.clear();
    built.back().itemPointers.clear();
    menu->itemCount = 0;
  }
  *CG_GetCenterPrint(0) = CgCenterPrint{};
  // The client game's globals outlive the fixture, so they are put back for the tests that follow.
  cgameGlob[0].time = 0;
  g_clCGameTime[0].cgameRunning = 0;
}

TEST_F(ItemPaintTest, TheFrameRateTextShowsWithTheDebugDisplay) {
  UI_RegisterPaintDvars();
  context->fps = 60;
  context->cursorX = 12;
  context->cursorY = 34;
  for (bool on : {false, true}) {
    NewFrame();
    Dvar_SetBool(Dvar_FindByHash(UI_DVAR_DEBUG_DISPLAY), on);
    UI_DrawFrameRate(context.get());
    EXPECT_EQ(TextStrings().size(), on ? 1u : 0u);
  }
  // The loop ends with the display switched on, and the variable is not part of the fixture, so it
  // is switched off by hand.
  Dvar_SetBool(Dvar_FindByHash(UI_DVAR_DEBUG_DISPLAY), false);
}

}  // namespace
