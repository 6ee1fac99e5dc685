#pragma once
// The records the control-panel scripting keeps: a stored script and a
// script's settings field.

#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "foundation/handle.h"

struct Item;

struct ControlPanelAPI {
  struct Script {
    std::string content;
    int version = 0;
    bool bundled = false;  // shipped with the game
  };

  struct ScriptField {
    std::string name;
    std::string title;
    std::string description;
    std::string order;  // sort key of the operate window
    std::variant<Handle<Item>, std::string, int, bool> value;
    std::vector<std::tuple<std::string, std::string>> options;  // for string fields, by key
  };
};
