// Conversions between UTF-16 (the strings of Java) and UTF-8 (the texts of the engine), both
// standard: characters outside the Basic Multilingual Plane are one surrogate pair in
// UTF-16 and one 4-byte sequence in UTF-8 (the modified UTF-8 of JNI writes such a
// character as two 3-byte sequences, so its bytes would differ from the same text's
// elsewhere).
#pragma once

#include <cstddef>
#include <string>

// UTF-8 of n UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string utf8_of_utf16(const char16_t *units, size_t n);

// UTF-16 of n bytes of UTF-8; every byte that does not start a well-formed sequence
// (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short) becomes
// U+FFFD.
std::u16string utf16_of_utf8(const char *bytes, size_t n);
