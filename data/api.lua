-- Helpers written in Lua that every control-panel script finds in `api`.
-- This file runs once when a game starts, with the full Lua globals; the
-- functions it adds to `api` are shared by every script, so they use only
-- what scripts may use themselves.

local api = api
local ipairs = ipairs

-- The ids of the adjacent buildings of the given type (every adjacent
-- building when the type is nil), in ascending order.
function api.adjacent_of_type(type_name)
  local found = {}
  for _, id in ipairs(api.entities_adjacent() or {}) do
    if type_name == nil or api.entity_type(id) == type_name then
      found[#found + 1] = id
    end
  end
  return found
end

-- How many of an item the adjacent buildings hold together.
function api.adjacent_count(item_name)
  local total = 0
  for _, id in ipairs(api.entities_adjacent() or {}) do
    local contents = api.entity_contents(id)
    total = total + ((contents and contents[item_name]) or 0)
  end
  return total
end

-- True once every n ticks (n of 1 or less: every tick).
function api.every(n)
  if n == nil or n <= 1 then return true end
  return (api.tick() or 0) % n == 0
end
