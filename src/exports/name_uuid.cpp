// SHA-1 and version 5 UUIDs; SHA-1 is what RFC 9562 fixes for name-based UUIDs, not used for secrecy here.
#include "exports/name_uuid.h"

#include <cstdio>

namespace {

// Hashes a namespace and a name with SHA-1 and shapes the first 16 bytes of the digest into UUID
// text. NameBasedUuid joins the two inputs, Sha1 pads them to whole 64-byte blocks, and Sha1Block
// folds the blocks in order into five running words, each block starting from the state the one
// before it left. RotateLeft needs a count from 1 to 31, since a shift by 32 is undefined; the
// calls here use 1, 5 and 30.
std::uint32_t RotateLeft(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Reads 64 bytes from block, assembling words from single bytes so that neither the machine's byte
// order nor alignment matters.
void Sha1Block(std::array<std::uint32_t, 5>& h, const std::uint8_t* block) {
    std::uint32_t w[80];
    for (std::size_t t = 0; t < 16; ++t)
        w[t] = (std::uint32_t{block[4 * t]} << 24) | (std::uint32_t{block[4 * t + 1]} << 16) |
               (std::uint32_t{block[4 * t + 2]} << 8) | std::uint32_t{block[4 * t + 3]};
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // Computed first because it needs the old a and e; the moves then run from e up to a so
        // that each word is read before it is overwritten.
        const std::uint32_t next = RotateLeft(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

}  // namespace

Sha1Digest Sha1(std::string_view bytes) {
    std::array<std::uint32_t, 5> h = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string padded(bytes);
    const std::uint64_t bitLength = static_cast<std::uint64_t>(bytes.size()) * 8;
    // The padding leaves 8 bytes of the last block for the bit length: 55 input bytes still fit
    // one block, 56 need two.
    padded += static_cast<char>(0x80);
    while (padded.size() % 64 != 56) padded += '\0';
    for (int shift = 56; shift >= 0; shift -= 8) padded += static_cast<char>((bitLength >> shift) & 0xFF);
    for (std::size_t offset = 0; offset < padded.size(); offset += 64)
        Sha1Block(h, reinterpret_cast<const std::uint8_t*>(padded.data() + offset));
    Sha1Digest digest{};
    // Words are written out high byte first: byte 5 is h[1] >> 16.
    for (std::size_t i = 0; i < 20; ++i)
        digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string NameBasedUuid(const Uuid& nameSpace, std::string_view name) {
    std::string input(nameSpace.begin(), nameSpace.end());
    input += name;
    const Sha1Digest digest = Sha1(input);
    Uuid uuid{};
    for (std::size_t i = 0; i < uuid.size(); ++i) uuid[i] = digest[i];
    // Only the top four bits are replaced: 0xC3 becomes 0x53.
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x50);  // version 5
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // RFC variant
    std::string text;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", uuid[i]);
        text += hex;
    }
    return text;
}

std::string UuidUrn(const std::string& uuidText) {
    return "urn:uuid:" + uuidText;
}
