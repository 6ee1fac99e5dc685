// The api functions offered to scripts and the replacement print.
//
// Placeholder: every function below returns nothing until the control-panel
// life cycle and the script API land; the names and their order are final.

#include "scripting/script-api.h"

namespace {

int placeholder(lua_State*) { return 0; }

const ScriptApiFunction functions[] = {
    {"id", placeholder, "cb_id"},
    {"tick", placeholder, "cb_tick"},
    {"sleep", placeholder, "cb_sleep"},
    {"color", placeholder, "cb_color"},
    {"gui_fields", placeholder, "cb_gui_fields"},
    {"wifi_send", placeholder, "cb_wifi_send"},
    {"wifi_recv", placeholder, "cb_wifi_recv"},
    {"wifi_signals", placeholder, "cb_wifi_signals"},
    {"lan_send", placeholder, "cb_cable_send"},
    {"lan_recv", placeholder, "cb_cable_recv"},
    {"lan_signals", placeholder, "cb_cable_signals"},
    {"entities_adjacent", placeholder, "cb_entities_adjacent"},
    {"entity_type", placeholder, "cb_entity_type"},
    {"entity_state", placeholder, "cb_entity_state"},
    {"entity_progress", placeholder, "cb_entity_progress"},
    {"entity_contents", placeholder, "cb_entity_contents"},
    {"warehouse_capacity", placeholder, "cb_warehouse_capacity"},
    {"monorail_capacity", placeholder, "cb_monorail_capacity"},
    {"monorail_cars", placeholder, "cb_monorail_cars"},
};

}  // namespace

std::span<const ScriptApiFunction> scriptApiFunctions() { return functions; }

int cb_print(lua_State*) { return 0; }
