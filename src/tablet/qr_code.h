// A QR code of a text (the tablet's address), as a square of dark and light modules.
#pragma once

#include <string>
#include <vector>

struct QrCode {
    int Size = 0;               // modules per side, without the quiet zone
    std::vector<bool> Modules;  // row by row, true for dark
    bool Dark(int x, int y) const { return Modules[static_cast<std::size_t>(y * Size + x)]; }
};

// Encodes the text as 8-bit data at error correction level M. Throws std::runtime_error when it
// cannot be encoded.
QrCode EncodeQrCode(const std::string& text);
