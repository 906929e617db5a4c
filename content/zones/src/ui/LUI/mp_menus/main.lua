-- The multiplayer menus' entry: the engine opens a menu by name on a root ("restoreMenu") and
-- closes every open one ("closeallmenus"); the full-screen root, which the front end shows,
-- carries the main menu. The open menus are a stack: keys and gamepad buttons move the top
-- menu's selection ("up", "down"), run its entry ("primary") or go back to the menu below
-- ("secondary"); while a menu is open the UI holds the key focus.
local M = getmetatable(LUI.UIElement).__index
local menuBuilders = {}

local barAlpha = 0.85

-- An element under the parent, placed by offsets from the parent's left and top edges.
local function placed(parent, left, top, right, bottom)
  local e = ConstructLUIElement()
  M.addElementToC(parent, e)
  M.setLeftRightInC(e, true, false, left, right)
  M.setTopBottomInC(e, true, false, top, bottom)
  return e
end

local function panel(parent, left, top, right, bottom, red, green, blue, alpha)
  local e = placed(parent, left, top, right, bottom)
  M.setRGB(e, red, green, blue)
  if alpha then M.setAlphaMultiplierInC(e, alpha) end
  M.setupUIImage(e)
  return e
end

local function label(parent, left, top, right, bottom, text, red, green, blue)
  local e = placed(parent, left, top, right, bottom)
  M.setTextInC(e, text)
  M.setRGB(e, red, green, blue)
  M.setupUIText(e)
  return e
end

-- The focus bar sits on the selected entry only.
local function selectEntry(menu, index)
  local count = #menu.entries
  if count == 0 then return end
  index = (index - 1) % count + 1
  M.setAlphaMultiplierInC(menu.entries[menu.selected].bar, 0)
  M.setAlphaMultiplierInC(menu.entries[index].bar, barAlpha)
  menu.selected = index
end

-- A full-screen menu: the title over an accent line, then the entries (text and the function that
-- runs it) one below the other, the first selected, and the version line at the bottom edge.
local function listMenu(root, name, title, entries, rowHeight, rowSpacing)
  local e = ConstructLUIElement()
  M.addElementToC(root, e)
  M.setLeftRightInC(e, true, true, 0, 0)
  M.setTopBottomInC(e, true, true, 0, 0)
  M.setupUIImage(e)
  M.setRGB(e, 0.04, 0.06, 0.1)
  label(e, 80, 70, 880, 150, title, 0.95, 0.95, 0.95)
  panel(e, 80, 165, 500, 173, 0.95, 0.55, 0.1)
  local list = placed(e, 70, 202, 560, 202 + #entries * (rowHeight + rowSpacing))
  M.registerAnimationState(list, "Spaced", { spacing = rowSpacing })
  M.animateToStateInC(list, "Spaced", 0)
  M.setupUIVerticalList(list)
  local menu = { name = name, element = e, entries = {}, selected = 1 }
  for i, entry in ipairs(entries) do
    local row = placed(list, 0, 0, 490, rowHeight)
    local bar = panel(row, 0, 0, 490, rowHeight, 0.95, 0.55, 0.1, i == 1 and barAlpha or 0)
    label(row, 20, 8, 490, rowHeight - 8, entry.text, 0.85, 0.87, 0.9)
    menu.entries[i] = { text = entry.text, run = entry.run, bar = bar }
  end
  local footer = ConstructLUIElement()
  M.addElementToC(e, footer)
  M.setLeftRightInC(footer, true, false, 80, 880)
  M.setTopBottomInC(footer, false, true, -70, -40)
  M.setTextInC(footer, "q7mp")
  M.setRGB(footer, 0.45, 0.5, 0.55)
  M.setupUIText(footer)
  return menu
end

local function push(root, name)
  local build = menuBuilders[name]
  if not build or root.m_openMenus[name] then return end
  local menu = build(root)
  root.m_menuStack[#root.m_menuStack + 1] = menu
  root.m_openMenus[name] = menu.element
  Engine.SetLuiInUse(true)
end

-- Back to the menu below; the bottom menu stays.
local function pop(root)
  local count = #root.m_menuStack
  if count < 2 then return end
  local menu = root.m_menuStack[count]
  root.m_menuStack[count] = nil
  root.m_openMenus[menu.name] = nil
  M.removeElementInC(root, menu.element)
end

-- Leaving the game is asked again; "NO" (the first entry) and going back keep it running.
menuBuilders.quit_confirm = function(root)
  return listMenu(root, "quit_confirm", "QUIT THE GAME?", {
    { text = "NO", run = function(self) pop(self) end },
    { text = "YES", run = function() Engine.Exec("quit") end },
  }, 64, 16)
end

menuBuilders.mp_main_menu = function(root)
  local menu = listMenu(root, "mp_main_menu", "MULTIPLAYER", {
    { text = "FIND A GAME" },
    { text = "PRIVATE MATCH" },
    { text = "OPTIONS" },
    { text = "QUIT", run = function(self) push(self, "quit_confirm") end },
  }, 64, 16)
  -- The image of the day beside the entries: transparent until a downloaded picture fills it.
  local iotd = placed(menu.element, 640, 202, 896, 330)
  M.setupUIImage(iotd)
  M.setImage(iotd, RegisterMaterial("iotd_image"))
  return menu
end

local buttonActions = {
  up = function(root, menu) selectEntry(menu, menu.selected - 1) end,
  down = function(root, menu) selectEntry(menu, menu.selected + 1) end,
  primary = function(root, menu)
    local entry = menu.entries[menu.selected]
    if entry and entry.run then entry.run(root) end
  end,
  secondary = function(root, menu) pop(root) end,
}

for _, root in pairs(LUI.roots) do
  root.m_openMenus = root.m_openMenus or {}
  root.m_menuStack = {}
  -- A menu already open stays as it is: the engine asks again while nothing else is open.
  root.m_eventHandlers.restoreMenu = function(self, event)
    if event.menu then push(self, event.menu) end
  end
  root.m_eventHandlers.closeallmenus = function(self, event)
    for _, menu in ipairs(self.m_menuStack) do
      M.removeElementInC(self, menu.element)
    end
    self.m_menuStack = {}
    self.m_openMenus = {}
    Engine.SetLuiInUse(false)
  end
  root.m_eventHandlers.gamepad_button = function(self, event)
    local menu = self.m_menuStack[#self.m_menuStack]
    local action = buttonActions[event.button]
    if menu and action and event.down then action(self, menu) end
  end
end

-- The match's HUD, on the player's root.
require("LUI.mp_hud.hud")
