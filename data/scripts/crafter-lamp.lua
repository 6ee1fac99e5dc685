-- Colours the panel by the state of the crafters next to it: green while any
-- of them crafts, amber while one loads or unloads, red when all are idle.

gui = {
  title = "Crafter lamp",
  description = "Lights the panel by what the crafters next to it are doing.",
  fields = {
    quiet = {
      title = "Dark when idle",
      type = "boolean",
      description = "Leave the panel unlit instead of red while every crafter is idle.",
      order = "a",
      default = false,
    },
  },
}

local GREEN, AMBER, RED = 0x33CC33FF, 0xFFAA00FF, 0xCC2222FF

function main()
  local best = "idle"
  for _, id in ipairs(api.entities_adjacent() or {}) do
    local state = api.entity_state(id)
    if state == "crafting" then
      best = "crafting"
    elseif (state == "loading" or state == "unloading") and best ~= "crafting" then
      best = "busy"
    end
  end
  local fields = api.gui_fields() or {}
  if best == "crafting" then
    api.color(GREEN)
  elseif best == "busy" then
    api.color(AMBER)
  elseif fields.quiet then
    api.color(0)
  else
    api.color(RED)
  end
  api.sleep(9)
end
