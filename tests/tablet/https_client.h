// A small HTTPS client for the tablet tests: one request per connection, the server's certificate
// trusted as the only authority (checks on), raw bytes so a test can send what no browser would.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>

struct HttpsReply {
    bool Connected = false;  // the TLS handshake succeeded
    int Status = 0;          // 0: no answer before the connection closed
    std::string Head;        // status line and headers, as sent
    std::string Body;
    std::string Raw;  // everything received

    // A header's value (name matched in any case), or nothing.
    std::optional<std::string> Header(const std::string& name) const {
        std::string lowerHead = Head;
        for (char& c : lowerHead) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string lowerName = name;
        for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t at = lowerHead.find("\r\n" + lowerName + ":");
        if (at == std::string::npos) return std::nullopt;
        const std::size_t start = at + 3 + lowerName.size();
        const std::size_t end = Head.find("\r\n", start);
        std::string value = Head.substr(start, end - start);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        return value;
    }
};

inline HttpsReply ParseReply(const std::string& raw) {
    HttpsReply reply;
    reply.Raw = raw;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return reply;
    reply.Head = raw.substr(0, headEnd);
    reply.Body = raw.substr(headEnd + 4);
    reply.Status = std::stoi(raw.substr(9, 3));
    return reply;
}

// Sends `request` over TLS to 127.0.0.1:port, trusting only `certificate`, and reads until the server
// closes. pauseAfter: bytes to send before waiting `pause` (a slow client). Blocking: run it off the
// thread whose event loop serves (SendWhileServing).
inline HttpsReply SendBlocking(quint16 port, const QSslCertificate& certificate, const std::string& request,
                               std::size_t pauseAfter = std::string::npos,
                               std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificate});
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted("127.0.0.1", port);
    HttpsReply reply;
    if (!socket.waitForEncrypted(10000)) return reply;
    const std::string first = request.substr(0, pauseAfter);
    socket.write(first.data(), static_cast<qint64>(first.size()));
    socket.waitForBytesWritten(5000);
    if (pauseAfter < request.size()) {
        std::this_thread::sleep_for(pause);
        const std::string rest = request.substr(pauseAfter);
        socket.write(rest.data(), static_cast<qint64>(rest.size()));
        socket.waitForBytesWritten(2000);
    }
    std::string raw;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(1000)) {
            if (socket.state() != QAbstractSocket::ConnectedState) break;
            continue;
        }
        raw += socket.readAll().toStdString();
    }
    raw += socket.readAll().toStdString();
    reply = ParseReply(raw);
    reply.Connected = true;
    return reply;
}

// Plain TCP, no TLS: what the server answers to plain HTTP (nothing, it must close).
inline std::string SendPlainBlocking(quint16 port, const std::string& request) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    if (!socket.waitForConnected(5000)) return {};
    socket.write(request.data(), static_cast<qint64>(request.size()));
    socket.waitForBytesWritten(2000);
    std::string raw;
    while (socket.waitForReadyRead(3000)) raw += socket.readAll().toStdString();
    return raw;
}

// Runs a blocking client on a thread of its own while this thread's event loop serves.
template <typename F>
auto WhileServing(F client) {
    auto future = std::async(std::launch::async, client);
    while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}

// A request's bytes.
inline std::string RequestText(const std::string& method, const std::string& path, const std::string& host,
                               const std::map<std::string, std::string>& headers = {},
                               const std::string& body = "") {
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    if (method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    return text;
}
