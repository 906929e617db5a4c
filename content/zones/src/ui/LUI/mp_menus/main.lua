-- The multiplayer menus' entry: every root closes its menus when asked.
for _, root in pairs(LUI.roots) do
  root.m_eventHandlers.closeallmenus = function(self, event)
    self.m_openMenus = {}
  end
end
