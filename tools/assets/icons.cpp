// Item icons, drawn from each item's colour and a shape for its category,
// and the white interface icons.
#include <cmath>
#include <numbers>
#include <set>

#include "assets.h"
#include "canvas.h"
#include "content/game.h"
#include "shell/icons.h"

namespace {

constexpr uint32_t white = 0xF4F1E8FF;
constexpr float pi = std::numbers::pi_v<float>;

// Colour as 0xRRGGBBAA from the GUI's packed form (red in the low byte).
uint32_t rgbaOf(ImU32 c) {
  return (c & 0xFF) << 24 | ((c >> 8) & 0xFF) << 16 | ((c >> 16) & 0xFF) << 8 | 0xFF;
}

std::vector<Pt> regular(int n, float r, float turn, Pt c = {}) {
  std::vector<Pt> pts;
  for (int i = 0; i < n; i++) {
    float a = turn + 2 * pi * float(i) / float(n);
    pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return pts;
}

void drawItem(Canvas& c, const Item& item) {
  uint32_t base = rgbaOf(item.color);
  uint32_t dark = shade(base, 0.55f), light = shade(base, 1.35f);
  // Small variation by name, so items of one category differ.
  float turn = float(std::hash<std::string>{}(item.name) % 360) * pi / 180;
  switch (item.category) {
    case Item::Category::Resource: {
      std::vector<Pt> rock;
      for (int i = 0; i < 7; i++) {
        float a = turn + 2 * pi * float(i) / 7;
        float r = 0.7f + 0.15f * std::sin(float(i) * 2.3f + turn);
        rock.push_back({r * std::cos(a), r * std::sin(a) + 0.05f});
      }
      c.polygon(rock, dark);
      for (Pt& p : rock) p = {p.x * 0.82f - 0.04f, p.y * 0.82f - 0.06f};
      c.polygon(rock, base);
      c.circle({-0.25f, -0.25f}, 0.12f, light);
      break;
    }
    case Item::Category::Material:
      c.polygon({{-0.85f, 0.45f}, {0.85f, 0.45f}, {0.55f, -0.35f}, {-0.55f, -0.35f}}, dark);
      c.polygon({{-0.7f, 0.32f}, {0.7f, 0.32f}, {0.47f, -0.25f}, {-0.47f, -0.25f}}, base);
      c.line({-0.4f, -0.15f}, {0.35f, -0.15f}, 0.08f, light);
      break;
    case Item::Category::Component: {
      std::vector<Pt> gear;
      for (int i = 0; i < 24; i++) {
        float a = turn + 2 * pi * float(i) / 24;
        float r = (i / 2) % 2 ? 0.62f : 0.85f;
        gear.push_back({r * std::cos(a), r * std::sin(a)});
      }
      c.polygon(gear, dark);
      c.circle({}, 0.58f, base);
      c.circle({}, 0.22f, dark);
      break;
    }
    case Item::Category::Automation:
      c.rect({-0.8f, -0.8f}, {0.8f, 0.8f}, dark);
      c.rect({-0.68f, -0.68f}, {0.68f, 0.68f}, base);
      c.polygon(regular(3, 0.45f, turn), light);
      break;
    case Item::Category::Product:
      c.polygon({{0, -0.9f}, {0.75f, 0}, {0, 0.9f}, {-0.75f, 0}}, dark);
      c.polygon({{0, -0.72f}, {0.58f, 0}, {0, 0.72f}, {-0.58f, 0}}, base);
      c.polygon({{0, -0.72f}, {0.58f, 0}, {0, 0}}, light);
      break;
    case Item::Category::Waste:
      for (Pt p : regular(3, 0.32f, turn)) c.circle(p, 0.48f, dark);
      for (Pt p : regular(3, 0.3f, turn)) c.circle(p, 0.38f, base);
      break;
  }
}

void drawInterface(Canvas& c, const std::string& name) {
  const uint32_t w = white;
  if (name == "hub.png") {
    c.polygon(regular(6, 0.85f, pi / 6), w);
    c.polygon(regular(6, 0.55f, pi / 6), 0x00000000);
    c.ring({}, 0.4f, 0.15f, w);
  } else if (name == "crystal.png") {
    c.polygon({{0, -0.9f}, {0.5f, -0.3f}, {0.3f, 0.9f}, {-0.3f, 0.9f}, {-0.5f, -0.3f}}, w);
  } else if (name == "trashcan.png") {
    c.rect({-0.7f, -0.7f}, {0.7f, -0.55f}, w);
    c.rect({-0.2f, -0.85f}, {0.2f, -0.7f}, w);
    c.polygon({{-0.55f, -0.45f}, {0.55f, -0.45f}, {0.45f, 0.85f}, {-0.45f, 0.85f}}, w);
  } else if (name == "colors.png") {
    c.circle({0, -0.3f}, 0.45f, 0xE04040E0);
    c.circle({-0.33f, 0.25f}, 0.45f, 0x40C040E0);
    c.circle({0.33f, 0.25f}, 0.45f, 0x4060E0E0);
  } else if (name == "keyboard.png") {
    c.rect({-0.9f, -0.5f}, {0.9f, 0.5f}, w);
    for (int row = 0; row < 2; row++)
      for (int k = 0; k < 5; k++) {
        float x = -0.72f + 0.3f * float(k), y = -0.32f + 0.3f * float(row);
        c.rect({x, y}, {x + 0.18f, y + 0.18f}, 0x303030FF);
      }
    c.rect({-0.45f, 0.28f}, {0.45f, 0.38f}, 0x303030FF);
  } else if (name == "config.png") {
    std::vector<Pt> gear;
    for (int i = 0; i < 32; i++) {
      float a = 2 * pi * float(i) / 32;
      float r = (i / 2) % 2 ? 0.62f : 0.88f;
      gear.push_back({r * std::cos(a), r * std::sin(a)});
    }
    c.polygon(gear, w);
    c.circle({}, 0.3f, 0x00000000);
  } else if (name == "recipes.png") {
    c.rect({-0.7f, -0.85f}, {0.7f, 0.85f}, w);
    for (int i = 0; i < 4; i++) c.line({-0.45f, -0.5f + 0.33f * float(i)}, {0.45f, -0.5f + 0.33f * float(i)}, 0.1f, 0x303030FF);
  } else if (name == "upgrades.png") {
    c.polygon({{0, -0.9f}, {0.75f, -0.1f}, {0.3f, -0.1f}, {0.3f, 0.85f}, {-0.3f, 0.85f}, {-0.3f, -0.1f}, {-0.75f, -0.1f}}, w);
  } else if (name == "scripts.png") {
    c.line({-0.35f, -0.6f}, {-0.8f, 0}, 0.16f, w);
    c.line({-0.8f, 0}, {-0.35f, 0.6f}, 0.16f, w);
    c.line({0.35f, -0.6f}, {0.8f, 0}, 0.16f, w);
    c.line({0.8f, 0}, {0.35f, 0.6f}, 0.16f, w);
    c.line({0.15f, -0.75f}, {-0.15f, 0.75f}, 0.14f, w);
  } else if (name == "skip-tutorial.png") {
    c.polygon({{-0.85f, -0.65f}, {0, 0}, {-0.85f, 0.65f}}, w);
    c.polygon({{0, -0.65f}, {0.85f, 0}, {0, 0.65f}}, w);
  } else if (name == "menu.png") {
    for (float y : {-0.55f, 0.0f, 0.55f}) c.rect({-0.8f, y - 0.12f}, {0.8f, y + 0.12f}, w);
  } else if (name == "save.png") {
    c.polygon({{-0.8f, -0.8f}, {0.55f, -0.8f}, {0.8f, -0.55f}, {0.8f, 0.8f}, {-0.8f, 0.8f}}, w);
    c.rect({-0.45f, -0.8f}, {0.4f, -0.3f}, 0x303030FF);
    c.rect({-0.5f, 0.15f}, {0.5f, 0.65f}, 0x303030FF);
  } else if (name == "exit.png") {
    c.rect({-0.8f, -0.85f}, {0.1f, 0.85f}, w);
    c.rect({-0.65f, -0.7f}, {-0.05f, 0.7f}, 0x303030FF);
    c.polygon({{0.2f, -0.4f}, {0.9f, 0}, {0.2f, 0.4f}}, w);
    c.rect({-0.3f, -0.12f}, {0.3f, 0.12f}, w);
  }
}

}  // namespace

void writeIcons(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  game = std::make_unique<Game>(1);
  // The items alone: the rest of init needs installation files written later.
  game->initItems();
  std::set<std::string> written;
  for (const Item& item : game->items.vals()) {
    if (item.icon.empty() || !written.insert(item.icon).second) continue;
    Canvas c;
    drawItem(c, item);
    c.writePng(folder / item.icon);
  }
  game.reset();
  for (const char* name : interfaceIcons) {
    Canvas c;
    drawInterface(c, name);
    c.writePng(folder / name);
  }
}
