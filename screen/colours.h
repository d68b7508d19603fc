#pragma once
// The sixteen text colours of the PC by number; backgrounds use 0-7.
namespace qv::colour {

inline constexpr int Black = 0;
inline constexpr int Blue = 1;
inline constexpr int Green = 2;
inline constexpr int Cyan = 3;
inline constexpr int Red = 4;
inline constexpr int Magenta = 5;
inline constexpr int Brown = 6;
inline constexpr int LightGrey = 7;
inline constexpr int LightRed = 12;
inline constexpr int Yellow = 14;
inline constexpr int White = 15;

}  // namespace qv::colour
