// The caps of a save and the check of its text against them.

#include "persistence/save-caps.h"

#include "persistence/json-tally.h"

SaveCaps saveCaps;

SaveFit saveFit(std::string_view text) {
  if (text.size() > saveCaps.text) return SaveFit::tooLong;
  if (tallyJson(text, saveCaps.values, saveCaps.containers).over) return SaveFit::tooManyValues;
  return SaveFit::fits;
}
