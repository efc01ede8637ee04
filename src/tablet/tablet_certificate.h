// The tablet server's certificate and key: the clinic's own, or one the program makes at first use.
#pragma once

#include "tablet/tablet_settings.h"

#include <QSslCertificate>
#include <QSslKey>

#include <stdexcept>
#include <string>

class TabletCertificateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TabletCredentials {
    QSslCertificate Certificate;
    QSslKey Key;
    std::string CertificatePath;  // where it is kept (to install on the tablets)
    bool Made = false;            // made just now
};

// The names of the certificate and key the program makes, in the INI file's folder.
std::string OwnCertificatePath(const TabletSettings& settings);
std::string OwnKeyPath(const TabletSettings& settings);

// The configured certificate and key, or the program's own: made when there is none yet or when the
// one there does not name `host` (the computer's address changed). A key file that others than its
// owner may read is refused. Throws TabletCertificateError naming the file.
TabletCredentials LoadTabletCredentials(const TabletSettings& settings, const std::string& host);

// A new self-signed certificate (ECDSA P-256, SHA-256) naming `host` (an IP address or a host name)
// and `hostName`, with its key, both as PEM. Throws TabletCertificateError.
struct PemPair {
    std::string Certificate;
    std::string Key;
};
PemPair MakeSelfSignedCertificate(const std::string& host, const std::string& hostName);

// The certificate's SHA-256 fingerprint as colon-separated upper-case hex pairs.
std::string CertificateFingerprint(const QSslCertificate& certificate);
