-- Sets how many cars may be bound for each monorail tower next to the panel
-- at once: a fixed number, or the value of a wifi signal.

gui = {
  title = "Tower limit",
  description = "Caps the cars bound for the adjacent monorail towers.",
  fields = {
    cars = {
      title = "Cars",
      type = "integer",
      description = "How many cars may be on their way to each adjacent tower at once.",
      order = "a",
      default = 1,
    },
    source = {
      title = "Limit from",
      type = "string",
      description = "Where the limit comes from.",
      order = "b",
      default = "field",
      options = { field = "The Cars field", wifi = "A wifi signal" },
    },
    signal = {
      title = "Signal",
      type = "string",
      description = "The wifi signal to read when the limit comes from wifi.",
      order = "c",
      default = "cars",
    },
  },
}

function main()
  local fields = api.gui_fields() or {}
  local limit = fields.cars or 1
  if fields.source == "wifi" then
    limit = api.wifi_recv(fields.signal or "cars") or 0
  end
  for _, id in ipairs(api.adjacent_of_type("monorail_tower")) do
    api.monorail_cars(id, limit)
  end
  api.sleep(29)
end
