-- The multiplayer menus' entry: the engine opens a menu by name on a root ("restoreMenu") and
-- closes every open one ("closeallmenus"); the full-screen root, which the front end shows,
-- carries the main menu.
local M = getmetatable(LUI.UIElement).__index
local menuBuilders = {}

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

local mainMenuEntries = { "FIND A GAME", "PRIVATE MATCH", "OPTIONS", "QUIT" }

local function buildMainMenu(root)
  local menu = ConstructLUIElement()
  M.addElementToC(root, menu)
  M.setLeftRightInC(menu, true, true, 0, 0)
  M.setTopBottomInC(menu, true, true, 0, 0)
  M.setupUIImage(menu)
  M.setRGB(menu, 0.04, 0.06, 0.1)
  -- The title over an accent line.
  label(menu, 80, 70, 880, 150, "MULTIPLAYER", 0.95, 0.95, 0.95)
  panel(menu, 80, 165, 500, 173, 0.95, 0.55, 0.1)
  -- The entries one below the other, 64 high with 16 between them; the first has the focus bar.
  local entries = placed(menu, 70, 202, 560, 522)
  M.registerAnimationState(entries, "Spaced", { spacing = 16 })
  M.animateToStateInC(entries, "Spaced", 0)
  M.setupUIVerticalList(entries)
  for i, text in ipairs(mainMenuEntries) do
    local entry = placed(entries, 0, 0, 490, 64)
    if i == 1 then panel(entry, 0, 0, 490, 64, 0.95, 0.55, 0.1, 0.85) end
    label(entry, 20, 8, 490, 56, text, 0.85, 0.87, 0.9)
  end
  -- The version line at the bottom edge.
  local footer = ConstructLUIElement()
  M.addElementToC(menu, footer)
  M.setLeftRightInC(footer, true, false, 80, 880)
  M.setTopBottomInC(footer, false, true, -70, -40)
  M.setTextInC(footer, "q7mp")
  M.setRGB(footer, 0.45, 0.5, 0.55)
  M.setupUIText(footer)
  return menu
end
menuBuilders.mp_main_menu = buildMainMenu

for _, root in pairs(LUI.roots) do
  root.m_openMenus = root.m_openMenus or {}
  -- A menu already open stays as it is: the engine asks again while nothing else is open.
  root.m_eventHandlers.restoreMenu = function(self, event)
    local build = event.menu and menuBuilders[event.menu]
    if build and not self.m_openMenus[event.menu] then
      self.m_openMenus[event.menu] = build(self)
    end
  end
  root.m_eventHandlers.closeallmenus = function(self, event)
    for _, menu in pairs(self.m_openMenus) do
      M.removeElementInC(self, menu)
    end
    self.m_openMenus = {}
  end
end
