// Encodes a QR code with libqrencode.
#include "tablet/qr_code.h"

#include <qrencode.h>

#include <memory>
#include <stdexcept>

// Asks libqrencode for the smallest version that fits (the 0) and copies its modules into a
// QrCode. The library's byte per module carries flags, of which only the lowest bit means dark.
// The unique_ptr frees the library's object, also when copying throws.
QrCode EncodeQrCode(const std::string& text) {
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                          0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code) throw std::runtime_error("Cannot make a QR code of the tablet's address.");
    QrCode qr;
    qr.Size = code->width;
    qr.Modules.resize(static_cast<std::size_t>(qr.Size * qr.Size));
    for (std::size_t i = 0; i < qr.Modules.size(); ++i) qr.Modules[i] = (code->data[i] & 1) != 0;
    return qr;
}
