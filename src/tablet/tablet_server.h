// The tablet's HTTPS server: serves one subject's page to the one browser that opened its address,
// and stores its answers in the record as they arrive.
#pragma once

#include "core/subject_record.h"
#include "tablet/http_request.h"
#include "tablet/tablet_certificate.h"
#include "tablet/tablet_session.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class QSslSocket;

class TabletServerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TabletServerOptions {
    std::string Host;  // the address the QR code names, and the only one requests may name
    QHostAddress ListenAddress = QHostAddress::Any;
    quint16 ListenPort = 8443;  // 0: any free port (tests)
    bool ShowFirstName = true;
    std::chrono::milliseconds IdleLimit = std::chrono::minutes(15);
    // A connection must bring its whole request within this time of connecting, or it is closed.
    std::chrono::milliseconds RequestTime = std::chrono::seconds(10);
    // No request from the tablet for this long: its connection counts as lost (it polls meanwhile).
    std::chrono::milliseconds LostAfter = std::chrono::seconds(30);
    int MaxConnections = 32;
    int MaxConnectionsPerAddress = 8;  // so that one device cannot take every place
    HttpLimits Http;
};

class TabletServer : public QObject {
    Q_OBJECT
  public:
    enum class Status { Waiting, Answering, ConnectionLost, Finished, TimedOut, Ended };

    // Serves `record`, which must outlive the server; nothing listens until Start.
    TabletServer(SubjectRecord& record, TabletCredentials credentials, TabletServerOptions options,
                 QObject* parent = nullptr);
    ~TabletServer() override;

    // Opens a new session (a new token) and listens. Throws TabletServerError when the address cannot
    // be listened on (in use, not this computer's).
    void Start();
    // Ends the session: nothing listens any more and every connection is closed at once.
    void End();

    bool IsRunning() const { return listener_ != nullptr; }
    Status CurrentStatus() const;
    // 0-based position the tablet shows.
    int Position() const { return position_; }
    quint16 Port() const { return port_; }
    // "https://HOST:PORT/a/TOKEN": the secret address; never written to a log.
    std::string Address() const;
    const TabletCredentials& Credentials() const { return credentials_; }

    // Called on every answer that changed the record, before the answer is acknowledged. It may throw
    // (a file that cannot be written): the tablet is then told that the answer was not kept.
    std::function<void(int position)> OnAnswerStored;

  signals:
    void answerStored(int position);  // the record changed at that position
    void statusChanged();
    void sessionEnded(TabletServer::Status why);  // Finished, TimedOut or Ended

  private:
    class Connection;
    friend class Connection;

    struct Response {
        int Status = 200;
        std::string ContentType;
        std::string Body;
        std::string SetCookie;
    };
    void Accept(qintptr descriptor);
    Response Serve(const HttpRequest& request, const std::string& peer);
    Response ServeSession(const HttpRequest& request, const std::string& rest, const std::string& peer);
    Response ApplyAnswer(const std::string& body);
    Response MoveTo(const std::string& body);
    Response Finish();
    std::string Authority() const;
    void CheckIdle();
    void Stop(Status why);

    SubjectRecord& record_;
    TabletCredentials credentials_;
    TabletServerOptions options_;
    std::unique_ptr<QTcpServer> listener_;
    std::optional<TabletSession> session_;
    quint16 port_ = 0;
    int position_ = 0;
    int connections_ = 0;
    std::map<std::string, int> connectionsFrom_;
    Status last_ = Status::Waiting;
    bool finished_ = false;
    QTimer idleTimer_;
};
