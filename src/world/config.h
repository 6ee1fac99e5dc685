#pragma once
// Checking a building's settings before any of them is applied.

#include <nlohmann/json_fwd.hpp>

struct Game;
struct Spec;

// Throws the error that Entity::config would raise applying these settings to
// a building of the spec; settings for another spec pass, as they are ignored.
// Settings are refused whole: a refused one changes nothing.
void checkConfig(const Spec& spec, const Game& game, const nlohmann::json& cfg);
