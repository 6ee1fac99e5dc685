#pragma once
// How much a save may hold: the bounds the loader refuses a file past, and
// the one check of a save's text against them that both the writer and the
// loader make, so the game never writes a save it would not load.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Sized for a world of about 340,000 buildings, near seven times the 50k
// reference factory, which saves 88 bytes of text, 16 values and 4.4 arrays
// a building (a world of belts alone 85 bytes, 15 values and 4 arrays). The
// ids would allow more buildings than could ever tick; these caps keep a
// hostile file of any size to a load no dearer than a world of that size
// and a parsed document of a few hundred megabytes. A file past them is
// refused as soon as the parse gets there.
inline constexpr size_t saveTextCap = size_t(48) << 20;
// Values of every kind (object keys among them), and of them the arrays and
// objects, each a block of its own.
inline constexpr uint64_t saveValueCap = 6'000'000;
inline constexpr uint64_t saveContainerCap = 1'500'000;

// The caps in force. They are the constants above; only tests lower them,
// to see what the game does with a save past them.
struct SaveCaps {
  size_t text = saveTextCap;
  uint64_t values = saveValueCap;
  uint64_t containers = saveContainerCap;
};
extern SaveCaps saveCaps;

enum class SaveFit : uint8_t { fits, tooLong, tooManyValues };

// Whether a save's whole text is within the caps in force: its length
// first, then its values and blocks, counted from the bytes as a load
// counts them before it parses.
SaveFit saveFit(std::string_view text);
