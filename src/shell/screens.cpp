// The screen of each flow value.
#include <stdexcept>

#include "foundation/trace.h"
#include "shell/flow.h"
#include "shell/playing.h"
#include "shell/screens.h"

std::unique_ptr<Screen> makeScreen(Flow flow) {
  switch (flow) {
    case Flow::Starting: return std::make_unique<Starting>();
    case Flow::MainMenu: return std::make_unique<MainMenu>();
    case Flow::Creating: return std::make_unique<Creating>();
    case Flow::Loading: return std::make_unique<Loading>();
    case Flow::Playing: return std::make_unique<Playing>();
  }
  throw std::runtime_error(stackTrace());
}
