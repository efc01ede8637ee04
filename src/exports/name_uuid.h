// Name-based UUIDs (RFC 9562 version 5, SHA-1), so the same input always gives the same identifiers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using Sha1Digest = std::array<std::uint8_t, 20>;
Sha1Digest Sha1(std::string_view bytes);

using Uuid = std::array<std::uint8_t, 16>;

// The version 5 UUID of a name within a namespace, as lower-case text "xxxxxxxx-xxxx-5xxx-yxxx-xxxxxxxxxxxx".
std::string NameBasedUuid(const Uuid& nameSpace, std::string_view name);

// "urn:uuid:" followed by the UUID's text.
std::string UuidUrn(const std::string& uuidText);
