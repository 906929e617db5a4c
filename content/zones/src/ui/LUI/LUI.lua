-- The UI's core module: the roots the engine sends its events to, and the event dispatch of
-- every element (its own handler under the event's name, else its children in order).
LUI = LUI or {}
LUI.roots = {}
LUI.CachedEvents = {
  process_events = { name = "process_events" },
  gamepad_button = { name = "gamepad_button" },
  transition_complete = { name = "transition_complete" },
}
LUI.UIRoot = {}

function LUI.dispatch(element, event)
  local handler = element.m_eventHandlers[event.name]
  if handler then
    return handler(element, event)
  end
end

-- The menus open on a root, by name: what the engine's menu-stack questions are answered from.
function LUI.UIRoot.AnyActiveMenusInStack(root)
  return next(root.m_openMenus) ~= nil
end

function LUI.UIRoot.IsMenuInStack(root, name)
  return name ~= nil and root.m_openMenus[name] ~= nil
end

function LUI.UIRoot.new(name)
  local root = ConstructLUIElement()
  root.name = name
  root.processEvent = LUI.dispatch
  root.m_openMenus = {}
  root.AnyActiveMenusInStack = LUI.UIRoot.AnyActiveMenusInStack
  root.IsMenuInStack = LUI.UIRoot.IsMenuInStack
  root.IsMenuOpenAndVisible = LUI.UIRoot.IsMenuInStack
  LUI.roots[name] = root
  return root
end

-- The element class: the engine fills its metatable with the element rows scripts call.
LUI.UIElement = LUI.UIElement or {}

-- A child that a list moves jumps to the state it last reached; one that never reached a state
-- keeps the place the list wrote into it.
function LUI.UIElement.animateToState(element, name, duration)
  if name then
    getmetatable(LUI.UIElement).__index.animateToStateInC(element, name, duration or 0)
  end
end
