-- Sends how many of an item the buildings next to the panel hold, as a wifi
-- or cable signal named after the item.

gui = {
  title = "Stock report",
  description = "Reports the stock of one item held by the adjacent buildings.",
  fields = {
    item = {
      title = "Item",
      type = "item",
      description = "The item to count.",
      order = "a",
      default = "ice",
    },
    network = {
      title = "Network",
      type = "string",
      description = "Where to send the count.",
      order = "b",
      default = "wifi",
      options = { wifi = "Wifi", lan = "Cable" },
    },
  },
}

function main()
  local fields = api.gui_fields() or {}
  local item = fields.item or ""
  if item == "" then return end
  local count = api.adjacent_count(item)
  if fields.network == "lan" then
    api.lan_send(item, count)
  else
    api.wifi_send(item, count)
  end
end
