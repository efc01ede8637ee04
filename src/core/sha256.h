// SHA-256 (FIPS 180-4) of a run of bytes, for the hashes the patient index keeps of subject files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The 32-byte digest.
std::array<std::uint8_t, 32> Sha256(std::string_view bytes);
// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
