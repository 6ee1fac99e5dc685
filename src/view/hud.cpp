// The playing screen's furniture: speed line, log, menu, corner image and build bar.
#include "view/hud.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/print.h"
#include "foundation/trace.h"
#include "shell/file-picker.h"
#include "shell/flow.h"
#include "shell/images.h"
#include "shell/ui.h"
#include "view/plan-preview.h"
#include "view/render.h"
#include "view/theme.h"
#include "windows/windows.h"

Hud hud;

namespace {

// Notices last this many ticks after what they announce.
constexpr uint64_t noticeTicks = 300;

bool recent(uint64_t tick, uint64_t stamp) { return tick >= noticeTicks && tick - noticeTicks < stamp; }

ImTextureID texture(std::string_view name) {
  // A picture that never loaded is drawn with no texture; its button still works.
  auto it = images.find(name);
  uint64_t t = it == images.end() ? 0 : it->second.texture;
  return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t));
}

struct MenuSize {
  float width = 0;
  ImVec2 open;
  ImVec2 closed;
};

MenuSize menuSize(int items, float pad) {
  ImVec2 calc = ImGui::CalcTextSize("Upgrades [F]");
  float frame = ImGui::GetFrameHeight();
  MenuSize m;
  m.width = (calc.x + calc.y) * 1.25f;
  m.open = ImVec2(m.width, float(items - 1) * pad + float(items) * frame);
  m.closed = ImVec2(m.width, frame);
  return m;
}

// A failure's line in red at the cursor, over a dark backing of its own so
// that it reads on any ground. Its letters are drawn twice a pixel apart:
// at the small sizes the strokes of one pass are mostly blended edges,
// darker than the red itself. On top it stands over the game's windows too.
void failureLine(const std::string& text, bool onTop = false) {
  ImVec2 at = ImGui::WindowToScreen(ImGui::GetCursorPos());
  ImVec2 size = ImGui::CalcTextSize(text.c_str());
  ImVec2 margin(ImGui::FramePadding() + 1, ImGui::FramePadding() * 0.5f);
  ImDrawList* list = onTop ? ImGui::GetForegroundDrawList() : ImGui::GetWindowDrawList();
  list->AddRectFilled(at - margin, at + size + margin, failureBacking);
  for (float dx : {1.0f, 0.0f}) list->AddText(at + ImVec2(dx, 0), failureColor, text.c_str(), text.c_str() + text.size());
  // Printed unseen as well: the line takes its place, can be hovered and
  // copied as any printed line.
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
  ImGui::Print(text);
  ImGui::PopStyleColor();
}

void speedLine(const SpeedText& line, float pad) {
  ImVec2 size = ImGui::CalcTextSize(line.text.c_str());
  float font = ImGui::GetFontSize();
  ImGui::SetCursorPos(ImVec2(ImGui::ScreenSize().x * 0.5f - size.x * 0.5f, pad + font * 0.5f - size.y * 0.5f));
  if (line.failed) failureLine(line.text, true);
  else ImGui::Print(line.text);
  if (ImGui::BeginTip(ImGui::IsItemHovered(), ImVec2(0, 0))) {
    ImGui::Print("Control game speed with [+/-] and [Pause] keys.");
    ImGui::Print("Speed will reset to 1x when a goal is met.");
    ImGui::End();
  }
}

void logButton(Game& g, const MenuSize& menu, float pad) {
  ImGui::SetCursorPos(ImVec2(pad, pad));
  ImGui::BeginGrid(1, 1, menu.closed, 0);
  ImGui::BeginBox(0, 0);
  if (BoxButtonUI("Log")) g.showLog = !g.showLog;
  ImGui::EndBox();
  ImGui::EndGrid();
}

void activityLog(const Game& g, float pad) {
  ImGui::SpacingV(pad);
  ImGui::Indent(pad);
  if (g.showLog) {
    int lines = logLines(ImGui::GetContentRegionAvail().y, ImGui::GetTextLineHeightWithSpacing());
    size_t from = g.log.size() > size_t(lines) ? g.log.size() - size_t(lines) : 0;
    for (size_t i = from; i < g.log.size(); i++) {
      if (tellsOfFailure(g.log[i])) failureLine(g.log[i].text);
      else ImGui::Print(g.log[i].text);
    }
    if (!g.logAt.empty()) ImGui::Print(logCursor(g.tick));
  } else if (activityNotice(g)) {
    // In red when the newest line tells of a failure.
    if (tellsOfFailure(g.log.back())) failureLine("(activity)");
    else ImGui::Print("(activity)");
  }
  ImGui::Unindent(pad);
}

void skipTutorial(Game& g) {
  // One goal at a time until the first that is not part of the tutorial.
  while (g.goal().tutorial && g.current + 1 < g.goals.size()) g.toGoal(g.current + 1);
}

void saveFromMenu(Game& g) {
  std::vector<uint8_t> bytes = g.save();
  if (bytes.empty()) {
    // Nothing was written: offering those empty bytes would export a broken file.
    hud.saveFailedAt = ImGui::GetTime();
    print() << "save: failed, nothing to offer for download";
    return;
  }
  hud.saveFailedAt = -1;
  fileDownload("tallowfern.json.gz", "application/gzip", std::string(bytes.begin(), bytes.end()));
}

void menu(Game& g, const MenuSize& size, float pad) {
  int items = menuItems(g);
  ImGui::SetCursorPos(ImVec2(ImGui::ScreenSize().x - size.width - pad, pad));
  if (!hud.showMenu) {
    ImGui::BeginGrid(1, 1, size.closed, pad);
    ImGui::BeginBox(0, 0);
    if (BoxButtonUI("Menu")) hud.showMenu = true;
    ImGui::EndBox();
    ImGui::EndGrid();
  } else {
    ImGui::BeginGrid(1, items, size.open, pad);
    int row = 0;
    auto entry = [&row](std::string_view image, const char* label, const char* key) {
      ImGui::BeginBox(0, row++);
      bool clicked = BoxButtonIcon(texture(image), label, key);
      ImGui::EndBox();
      return clicked;
    };
    if (entry("menu.png", "Menu", "")) {
      hud.showMenu = false;
      hud.saveFailedAt = -1;
    }
    if (g.goal().tutorial && entry("skip-tutorial.png", "Skip Tutorial", "")) skipTutorial(g);
    if (entry("keyboard.png", "Keys", "")) windows.toggle(windows.keys);
    if (entry("config.png", "Config", "")) windows.toggle(windows.config);
    if (entry("recipes.png", "Recipes", "[E]")) windows.toggle(windows.recipes);
    if (entry("upgrades.png", "Upgrades", "[F]")) windows.toggle(windows.upgrades);
    if (entry("scripts.png", "Scripts", "[L]")) windows.toggle(windows.scripts);
    if (entry("save.png", "Save", "")) saveFromMenu(g);
    if (entry("exit.png", "Exit", "")) flowTo(Flow::Starting);
    ImGui::EndGrid();
  }
  if (hud.saveFailedAt >= 0 && ImGui::GetTime() - hud.saveFailedAt < failureHold) {
    // Below the menu, ending at its right edge: the line is wider than the
    // menu and would run off the screen from its left edge.
    const char* text = "Save failed: nothing was written.";
    ImGui::SpacingV(pad);
    ImGui::SetCursorPosX(rightAligned(ImGui::CalcTextSize(text).x, ImGui::ScreenSize().x, pad));
    failureLine(text);
  }
}

void cornerImage(float pad) {
  ImVec2 screen = ImGui::ScreenSize();
  float size = float(double(screen.x) * 0.025);
  ImGui::DrawTexture(ImGui::ImBox{screen.x - size - pad, screen.y - size - 0.6f * pad, size, size},
                     texture("colors.png"));
}

// One cell: the type's preview scaled so its bounding circle spans the
// shorter side, centred.
Handle<Spec> buildBarCell(const Spec& spec) {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  bool hovering = ImGui::Hovering();
  if (hovering) ImGui::DrawRectFilled(ImVec2(0, 0), avail, theme.color(UIColor::ToolbarHover));
  fixed r = spec.rotmov(spec.select, P2(), fixed(0)).boundingCircle()._r;
  float unit = r > fixed(0) ? std::min(avail.x, avail.y) / (2 * float(static_cast<double>(r))) : 0;
  ImGui::projections.push_back(ImGui::Cartesian{avail, avail * 0.5f, unit});
  fillSpecPreview(spec, fixed(0), avail * 0.5f, unit);
  ImGui::PopProjection();
  return hovering ? Handle<Spec>(const_cast<Spec&>(spec)) : Handle<Spec>();
}

void buildBar(Game& g, const Frame& f) {
  float zoom = g.zoom;
  // The finest level of detail in every cell.
  g.zoom = 16.0f;
  ImGui::DrawRectFilled(f.bar.toolbarTopLeft, f.bar.toolbarBottomRight, theme.color(UIColor::Toolbar), 0);
  ImGui::SetCursorPos(f.bar.toolbarTopLeft);
  buildBarSpecs(g);
  Handle<Spec> hovered;
  bool released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  if (!hud.specs.empty()) {
    ImGui::BeginGrid(int(hud.specs.size()), 1, f.bar.toolbarSize, ImGui::WindowPadding());
    for (size_t i = 0; i < hud.specs.size(); i++) {
      ImGui::BeginBox(int(i), 0);
      Handle<Spec> over = buildBarCell(*hud.specs[i]);
      if (over) {
        hovered = over;
        if (released && !f.input.modalWindowActive && g.speed >= 1) pickFromBuildBar(g, over);
      }
      ImGui::EndBox();
    }
    ImGui::EndGrid();
  }
  std::string hint = buildBarHint(g, hovered);
  if (g.config.toolbarHints && !hint.empty()) ImGui::DrawTextCenteredOn(f.bar.hintCenter, white(), hint);
  g.zoom = zoom;
}

}  // namespace

bool NoticeHold::keep(bool failed, uint64_t stamp, bool laterGood, uint64_t tick, double now) {
  // A failure not seen before starts its hold; the stamp tells one save
  // from the next.
  if (failed && stamp != 0 && stamp != held && tick >= stamp && tick - stamp < noticeTicks) {
    held = stamp;
    since = now;
  }
  return failed && stamp != 0 && stamp == held && !laterGood && now - since < failureHold;
}

SaveHolds holdSaveNotices(const Game& g, Hud& h, double now) {
  bool autoGood = g.autosaved != 0 && !g.autosaveFailed;
  bool quickGood = g.quicksaved != 0 && !g.quicksaveFailed;
  SaveHolds holds;
  holds.autosave = h.autosaveHold.keep(g.autosaveFailed, g.autosaved, quickGood && g.quicksaved > g.autosaved, g.tick, now);
  holds.quicksave = h.quicksaveHold.keep(g.quicksaveFailed, g.quicksaved, autoGood && g.autosaved > g.quicksaved, g.tick, now);
  return holds;
}

SpeedText speedText(const Game& g, SaveHolds holds) {
  if (g.autosaved != 0 && (recent(g.tick, g.autosaved) || holds.autosave))
    return g.autosaveFailed ? SpeedText{"(autosave failed)", true} : SpeedText{"(autosaved)"};
  if (g.quicksaved != 0 && (recent(g.tick, g.quicksaved) || holds.quicksave))
    return g.quicksaveFailed ? SpeedText{"(quicksave failed)", true} : SpeedText{"(quicksaved)"};
  if (g.speed == 0) return {"(paused)"};
  return {std::to_string(g.speed) + "x"};
}

float rightAligned(float width, float screen, float pad) { return std::max(pad, screen - pad - width); }

bool activityNotice(const Game& g) { return !g.log.empty() && recent(g.tick, g.log.back().stamp); }

const char* logCursor(uint64_t tick) { return (tick / 20) % 2 == 0 ? "_" : " "; }

int logLines(float height, float lineHeight) {
  if (!(lineHeight > 0) || !(height > 0)) return 0;
  return int(std::floor(height / lineHeight));
}

int menuItems(const Game& g) { return g.goal().tutorial ? 9 : 8; }

bool furnitureVisible(const Game& g) {
  return float(static_cast<double>(g.moon._r) * 2) * 1.2f - 1 > g.zoom;
}

std::string buildBarHint(const Game& g, Handle<Spec> hovered) {
  if (hovered) return hovered->title + " :: " + hovered->blurb;
  if (g.plan.members.size() == 1) return "Placing " + g.plan.members[0].spec->title + " :: [Escape] to cancel";
  if (g.plan.members.size() > 1) return "Placing blueprint :: [Escape] to cancel";
  return "";
}

void pickFromBuildBar(Game& g, Handle<Spec> spec) {
  bool alone = g.plan.members.size() == 1 && g.plan.members[0].spec == spec;
  g.plan.clear();
  if (!alone) g.plan.add(spec, P2(), fixed(0), nullptr);
}

void buildBarSpecs(const Game& g) {
  hud.specs.clear();
  for (const Spec& s : g.specs.vals())
    if (!s.locked) hud.specs.push_back(Handle<Spec>(const_cast<Spec&>(s)));
  std::sort(hud.specs.begin(), hud.specs.end(),
            [](Handle<Spec> a, Handle<Spec> b) { return a->order < b->order; });
}

void drawHud(Game& g, const Frame& f) {
  TraceGuard _trace;
  float pad = ImGui::WindowPadding();
  bool visible = furnitureVisible(g);
  MenuSize size = menuSize(menuItems(g), pad);
  // Held whether or not the line shows, so that a hold starts with its save.
  SaveHolds holds = holdSaveNotices(g, hud, ImGui::GetTime());
  SpeedText speed = speedText(g, holds);
  // A failed save is told at every zoom; the speed only near enough.
  if (visible || speed.failed) speedLine(speed, pad);
  logButton(g, size, pad);
  activityLog(g, pad);
  menu(g, size, pad);
  if (visible) cornerImage(pad);
  if (visible) buildBar(g, f);
}
