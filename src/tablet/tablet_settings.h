// The tablet's settings: the section "Tablet" of the settings file.
#pragma once

#include <string>

struct TabletSettings {
    std::string CertificateFile;  // PEM; empty: the program's own, made at first use beside the INI file
    std::string KeyFile;          // PEM, readable by its owner only
    std::string ListenAddress;    // empty: every address
    int ListenPort = 8443;
    std::string Host;  // the address the QR code names; empty: the computer's first non-loopback address
    int IdleMinutes = 15;
    bool ShowFirstName = true;
    std::string IniFolder;  // where the program's own certificate is kept
};

// Reads [Tablet] of the INI file (a missing file or section gives the defaults). Throws
// std::runtime_error naming the file and key when a value cannot be used.
TabletSettings ReadTabletSettings(const std::string& iniPath);

// "ADDRESS:PORT" (or "[v6]:PORT") into the settings' listen address and port; throws
// std::runtime_error when it is not one.
void SetListen(TabletSettings& settings, const std::string& addressAndPort, const std::string& where);

// The address the QR code names: the setting, or the computer's first non-loopback IPv4 address
// (IPv6 when it has none, 127.0.0.1 when it has neither).
std::string TabletHost(const TabletSettings& settings);
