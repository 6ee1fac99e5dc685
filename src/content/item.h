/*
 * Keeps the fixed traits of an item kind together with its production and consumption series.
 * Table rows set the traits, and a member that has no column keeps the default given here.
 */
#pragma once
// One kind of item of the catalogue, keyed by its name.

#include <cstdint>
#include <string>

#include <imgui.h>

#include "foundation/timeseries.h"
#include "foundation/vset.h"
#include "machines/beam.h"

struct Item {
  enum class Category : uint32_t {
    Resource = 0,
    Material = 1,
    Component = 2,
    Automation = 3,
    Product = 4,
    Waste = 5,
  };

  // Eight bits, so at most 256 different ids.
  uint8_t id = 0;
  std::string name;
  vset<std::string> oldNames;
  std::string title;
  std::string icon;
  Category category = Category::Resource;
  std::string order;
  std::string blurb;
  ImU32 color = 0;
  int mass = 1;
  int stackSize = 100;
  bool ore = false;
  Beam beam = Beam::None;
  TimeSeries<unsigned long long> production;
  TimeSeries<unsigned long long> consumption;
};
