// Reads the tablet's settings through the one INI reader.
#include "tablet/tablet_settings.h"

#include "files/ini_file.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <charconv>
#include <filesystem>
#include <stdexcept>

namespace {

// Turns the texts of the [Tablet] section into typed settings and picks the address to advertise.
// ReadTabletSettings fetches each value as text, and an empty one leaves the default in place.
// Numbers pass through NumberIn, and the listen address through SetListen, which can also be
// called with a text from elsewhere. The caller's description of the source travels along as a
// prefix, so that an error names the place to correct. TabletHost works later, from the finished
// settings.
int NumberIn(const std::string& text, int low, int high, const std::string& what) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character that is no digit, so the end must be checked too:
    // "80a" parses as 80 but is refused here. Empty text and overflow arrive as errors.
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high)
        throw std::runtime_error(what + " holds an unusable value: " + QuotedSetting(text) +
                                 " (a number from " + std::to_string(low) + " to " + std::to_string(high) +
                                 ").");
    return number;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

void SetListen(TabletSettings& settings, const std::string& addressAndPort, const std::string& where) {
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8443" splits into "[::1]" and "8443", and the brackets are then removed.
    const std::size_t colon = addressAndPort.rfind(':');
    if (colon == std::string::npos)
        throw std::runtime_error(where + " needs ADDRESS:PORT, not " + QuotedSetting(addressAndPort) + ".");
    std::string address = addressAndPort.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    if (!address.empty() && address != "*" && QHostAddress(QString::fromStdString(address)).isNull())
        throw std::runtime_error(where + " names no IP address: " + QuotedSetting(address) + ".");
    // "*" and an empty address, as in ":9000", are both stored as empty, meaning every address.
    settings.ListenAddress = address == "*" ? "" : address;
    settings.ListenPort = NumberIn(addressAndPort.substr(colon + 1), 0, 65535, where + "'s port");
}

TabletSettings ReadTabletSettings(const std::string& iniPath) {
    TabletSettings settings;
    std::error_code ec;
    // Made absolute first: a bare file name has no parent path, and the folder would come out
    // empty.
    settings.IniFolder = std::filesystem::absolute(std::filesystem::path(iniPath), ec).parent_path().string();
    const IniFile file = IniFile::Read(iniPath);
    const auto value = [&file](const char* key) { return file.String("Tablet", key, ""); };
    const std::string where = "The settings file \"" + iniPath + "\", [Tablet] ";

    settings.CertificateFile = value("CertificateFile");
    settings.KeyFile = value("KeyFile");
    // True when exactly one of the two is set; both or neither is accepted.
    if (settings.CertificateFile.empty() != settings.KeyFile.empty())
        throw std::runtime_error(where + "names a CertificateFile or a KeyFile without the other.");
    if (const std::string listen = value("Listen"); !listen.empty())
        SetListen(settings, listen, where + "Listen");
    settings.Host = value("Host");
    if (const std::string idle = value("IdleMinutes"); !idle.empty())
        settings.IdleMinutes = NumberIn(idle, 1, 24 * 60, where + "IdleMinutes");
    if (const std::string show = Lower(value("ShowFirstName")); !show.empty()) {
        if (show == "1" || show == "yes" || show == "true" || show == "on")
            settings.ShowFirstName = true;
        else if (show == "0" || show == "no" || show == "false" || show == "off")
            settings.ShowFirstName = false;
        else
            throw std::runtime_error(where + "ShowFirstName holds " + QuotedSetting(show) + " (use 1 or 0).");
    }
    return settings;
}

std::string TabletHost(const TabletSettings& settings) {
    if (!settings.Host.empty()) return settings.Host;
    QString v6;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.isLinkLocal()) continue;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) return address.toString().toStdString();
        // The first IPv6 address is only remembered, since an IPv4 one may still follow in the
        // list and wins.
        if (v6.isEmpty() && address.protocol() == QAbstractSocket::IPv6Protocol) v6 = address.toString();
    }
    return v6.isEmpty() ? "127.0.0.1" : v6.toStdString();
}
