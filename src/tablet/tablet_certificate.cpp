// Loads the tablet server's certificate, or makes a self-signed one with OpenSSL and keeps it.
#include "tablet/tablet_certificate.h"

#include "files/file_system.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <memory>

namespace {

// Supplies the certificate and key the tablet server presents over TLS, read from configured PEM
// files or made here with OpenSSL and kept on disk. LoadTabletCredentials decides: a configured
// pair is loaded as it is, while the program's own pair is reused as long as it names the host and
// has not expired. A new pair goes from OpenSSL objects to PEM text, to disk, and back through the
// same Load that reads existing files. The OpenSSL objects sit in unique_ptr types built on Freer,
// so a throw from Fail releases them.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

[[noreturn]] void Fail(const std::string& doing) {
    throw TabletCertificateError("Cannot make the tablet's certificate (" + doing + ").");
}

// The value is text in OpenSSL's configuration syntax, such as "critical,CA:FALSE". The
// certificate stands as both issuer and subject in the context because it signs itself. The public
// key must be set before this is called with "hash", which is computed from it. X509_add_ext adds
// a copy, so ExtPtr still frees its own.
void AddExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) Fail("extension " + value);
}

std::string PemOf(const std::function<int(BIO*)>& write) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) Fail("writing PEM");
    char* data = nullptr;
    // The bytes belong to the memory BIO and go with it, so they are copied into the string before
    // BioPtr frees it.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// An empty file is no error here; Load then finds no certificate or key in it and throws. The word
// in what only serves the message.
QByteArray ReadWhole(const std::string& path, const char* what) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw TabletCertificateError("Cannot read the tablet's " + std::string(what) + " " + Quoted(path) +
                                     ": " + file.errorString().toStdString() + ".");
    return file.readAll();
}

// Written whole through a temporary file; owner-only files get their mode before a byte is in them.
void WriteWhole(const std::string& path, const std::string& bytes, bool ownerOnly) {
    QSaveFile file(QString::fromStdString(path));
    const bool opened = file.open(QIODevice::WriteOnly);
    const bool permitted =
        opened && (!ownerOnly || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Until commit succeeds the file at path keeps its old content: a failed open, mode change or
    // short write throws first, and QSaveFile drops its temporary file.
    if (!permitted ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit())
        throw TabletCertificateError("Cannot write " + Quoted(path) + ": " +
                                     file.errorString().toStdString() + ".");
}

bool OthersMayRead(const std::string& path) {
#ifdef Q_OS_WIN
    // Windows guards a user's files by their access lists, which Qt's permission bits do not show.
    (void)path;
    return false;
#endif
    // One group or other read bit is enough: mode 640 gives true, mode 600 gives false.
    const QFile::Permissions permissions = QFile::permissions(QString::fromStdString(path));
    return (permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) != 0;
}

// Looks only at the subject alternative names, not at the common name, as browsers do. Addresses
// are compared as parsed values, so two spellings of one IPv6 address match; for a host name the
// parsed address is null and only DNS entries can match.
bool Names(const QSslCertificate& certificate, const std::string& host) {
    const QMultiMap<QSsl::AlternativeNameEntryType, QString> names = certificate.subjectAlternativeNames();
    const QString wanted = QString::fromStdString(host);
    const QHostAddress address(wanted);
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.key() == QSsl::DnsEntry && it.value().compare(wanted, Qt::CaseInsensitive) == 0) return true;
        if (it.key() == QSsl::IpAddressEntry && !address.isNull() && QHostAddress(it.value()) == address)
            return true;
    }
    return false;
}

TabletCredentials Load(const std::string& certificatePath, const std::string& keyPath) {
    if (OthersMayRead(keyPath))
        throw TabletCertificateError("The tablet's key file " + Quoted(keyPath) +
                                     " may be read by other users; make it readable by its owner only "
                                     "(chmod 600).");
    TabletCredentials credentials;
    credentials.CertificatePath = certificatePath;
    // The server's own certificate must come first in the file, since only the front one is taken.
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromData(ReadWhole(certificatePath, "certificate"), QSsl::Pem);
    if (certificates.isEmpty() || certificates.front().isNull())
        throw TabletCertificateError("The tablet's certificate " + Quoted(certificatePath) +
                                     " holds no PEM certificate.");
    credentials.Certificate = certificates.front();
    const QByteArray keyBytes = ReadWhole(keyPath, "key");
    // QSslKey has to be told the algorithm and is null when the bytes do not fit it, so EC is
    // tried and then RSA. No passphrase is given, which is why an encrypted key ends in the error
    // below.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        credentials.Key = QSslKey(keyBytes, algorithm, QSsl::Pem);
        if (!credentials.Key.isNull()) break;
    }
    if (credentials.Key.isNull())
        throw TabletCertificateError("The tablet's key file " + Quoted(keyPath) +
                                     " holds no unencrypted PEM key (EC or RSA).");
    return credentials;
}

}  // namespace

std::string OwnCertificatePath(const TabletSettings& settings) {
    return Utf8FromPath(PathFromUtf8(settings.IniFolder) / "KESTO2-tablet.crt");
}

std::string OwnKeyPath(const TabletSettings& settings) {
    return Utf8FromPath(PathFromUtf8(settings.IniFolder) / "KESTO2-tablet.key");
}

// Fills in the certificate field by field and signs it last, because the signature covers all that
// was set before; a change after X509_sign would make it invalid. Nothing is written to disk here.
PemPair MakeSelfSignedCertificate(const std::string& host, const std::string& hostName) {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) Fail("key");
    CertPtr cert(X509_new());
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1) Fail("certificate");
    // Random, because each certificate made for a host has the same issuer name, and browsers may
    // reject two different certificates that share issuer and serial number.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) Fail("serial number");
    serial[0] &= 0x7F;  // a positive number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    if (!serialSet) Fail("serial number");
    // An hour back for tablets whose clocks run a little behind; two years, within what browsers accept.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Counted from now, not from the start set above: 60 * 60 * 24 * 730 is 63,072,000 seconds, so
    // the whole span is 730 days and one hour.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 730);
    // The name belongs to the certificate and is edited in place, so it is not freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    const std::string common = "KESTO tablet " + host;
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());

    const bool isAddress = !QHostAddress(QString::fromStdString(host)).isNull();
    // Browsers match an address only against an IP entry and a name only against a DNS entry,
    // hence the choice. The computer's name is added unless it is empty or equals host: an address
    // with hostName "clinic-pc" gives the IP entry followed by ",DNS:clinic-pc".
    std::string alternative = (isAddress ? "IP:" : "DNS:") + host;
    if (!hostName.empty() && hostName != host) alternative += ",DNS:" + hostName;
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), NID_subject_alt_name, alternative);
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) Fail("signature");

    PemPair pem;
    pem.Certificate = PemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
    // The null cipher writes the key unencrypted, the only form Load can read back.
    pem.Key = PemOf([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return pem;
}

TabletCredentials LoadTabletCredentials(const TabletSettings& settings, const std::string& host) {
    if (!settings.CertificateFile.empty()) return Load(settings.CertificateFile, settings.KeyFile);
    const std::string certificatePath = OwnCertificatePath(settings);
    const std::string keyPath = OwnKeyPath(settings);
    // With an error code, exists reports a failed lookup as false instead of throwing, so the pair
    // is then made anew.
    std::error_code ec;
    if (std::filesystem::exists(PathFromUtf8(certificatePath), ec) &&
        std::filesystem::exists(PathFromUtf8(keyPath), ec)) {
        // An own pair that is there but unusable, for instance a key others may read, throws from
        // Load and is not replaced.
        TabletCredentials own = Load(certificatePath, keyPath);
        if (Names(own.Certificate, host) && own.Certificate.expiryDate() > QDateTime::currentDateTimeUtc())
            return own;
    }
    const PemPair pem = MakeSelfSignedCertificate(host, QHostInfo::localHostName().toStdString());
    // The key first: a certificate is never there without the key that belongs to it.
    WriteWhole(keyPath, pem.Key, true);
    WriteWhole(certificatePath, pem.Certificate, false);
    // Read back from disk, so the caller gets what the next start will load, and a key file that
    // fails Load's checks shows up now.
    TabletCredentials made = Load(certificatePath, keyPath);
    made.Made = true;
    return made;
}

// The digest's 32 bytes become 64 hex digits, joined as 32 pairs with 31 colons: 95 characters.
std::string CertificateFingerprint(const QSslCertificate& certificate) {
    const QByteArray hex = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    std::string text;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        if (i > 0) text += ':';
        text += hex.mid(i, 2).toStdString();
    }
    return text;
}
