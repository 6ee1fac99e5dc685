#pragma once
// Scripts whose work lies inside single instructions that no count sees: a
// numeric string of 65 bytes turned into a number by arithmetic, some 60
// microseconds each here. In four shapes a stop must reach: a plain loop, a
// loop inside a library call under pcall (the error unwinds through both),
// an xpcall handler looping, and a loop inside a coroutine. Shared by the
// tests and the benchmarks.

inline constexpr const char* unseenWork[] = {
    "local s = string.rep('5', 60) .. 'e-370' while true do x = s + 0 end",
    "local s = string.rep('5', 60) .. 'e-370' local function f() while true do x = s + 0 end end "
    "while true do pcall(string.gsub, 'ab', '.', f) end",
    "local s = string.rep('5', 60) .. 'e-370' "
    "while true do xpcall(error, function() while true do x = s + 0 end end) end",
    "local s = string.rep('5', 60) .. 'e-370' "
    "while true do coroutine.resume(coroutine.create(function() while true do x = s + 0 end end)) end",
};
