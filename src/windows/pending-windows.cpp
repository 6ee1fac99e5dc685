// Placeholder operate and scripts windows.
#include "windows/pending-windows.h"

#include "shell/imgui-compat.h"
#include "shell/keys.h"

namespace {

// Placeholder body: an empty centred window that closes like the real one.
void placeholder(const char* title, Window& w) {
  if (beginCentered(title, w, 0.5f, 0.5f)) w.toggleCheck();
  ImGui::End();
}

}  // namespace

WindowScripts::WindowScripts() : Window(ImGui::LetterKey('l')) {}

void WindowOperate::draw() { placeholder("Operate", *this); }
void WindowScripts::draw() { placeholder("Scripts", *this); }
