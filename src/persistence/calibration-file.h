#pragma once
// "calibration.json" in the per-user folder: the dearest script budget as
// the latest starts of the game on this machine measured it in full, so
// that the tick's allowance for scripts holds still from one start to the
// next (scriptRememberDearestBudget).

#include <cstdint>
#include <filesystem>

std::filesystem::path calibrationPath();

// How many starts' figures the file keeps, the latest last.
inline constexpr size_t calibrationStarts = 8;

// The lowest figure the file holds, in nanoseconds; 0 when it is missing,
// larger than such a file can be, not the JSON it writes, or holds no
// figure from 1 microsecond to 1 second (others are passed over).
int64_t readCalibration();

// Adds this start's figure to the file, keeping the latest
// calibrationStarts; false when it could not be written (the old file is
// then kept and the reason printed).
bool writeCalibration(int64_t nanoseconds);
