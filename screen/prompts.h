#pragma once
// The status line on row 25 and the one-key prompt.
#include <cstdint>
#include <string_view>

namespace qv {

void ShowStatus(std::string_view text);
void PromptMenuOption();
// Upper case of the letters a-z; every other key as it is.
inline uint8_t UpCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
// Reads keys until one of keys (the accepted codes as bytes; NUL accepts
// every extended key, an empty set any key): key holds its code, 0 for an
// extended key, and scan the extended key's code or 0.
void ReadKeyFrom(std::string_view keys, uint8_t& key, uint8_t& scan);

}  // namespace qv
