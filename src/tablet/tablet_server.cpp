// The tablet's HTTPS server: TLS by Qt's OpenSSL backend, one request per connection, strict limits.
#include "tablet/tablet_server.h"

#include "core/questionnaire.h"
#include "tablet/tablet_answers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

// Serves the questionnaire page over HTTPS and takes the tablet's answers into the subject record.
// Start opens the listener and a session with new secrets; Listener passes each descriptor to
// Accept, which refuses it or builds a Connection. The Connection does TLS, feeds
// HttpRequestReader and hands the complete request to Serve, which checks host, path and session
// before ServeSession acts on it. The Response returns the same way and Serialized turns it into
// bytes. A set listener_ marks the server as running; Stop clears it, and Serve, CurrentStatus and
// CheckIdle go by it.
const char* const CookieName = "kesto_tablet";

// Only our own scripts, styles and requests; no frames, no forms elsewhere, no plug-ins.
const char* const SecurityHeaders =
    "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Cache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "X-Frame-Options: DENY\r\n"
    "Cross-Origin-Opener-Policy: same-origin\r\n"
    "Cross-Origin-Resource-Policy: same-origin\r\n"
    "Permissions-Policy: camera=(), microphone=(), geolocation=()\r\n";

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Error";
    }
}

// Reads from the resources built into the program; one that cannot be opened gives an empty
// string.
std::string Resource(const char* name) {
    QFile file(QString(":/tablet/") + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// A short page for the browser when it may not see the questionnaire.
std::string MessagePage(const std::string& text) {
    // The text goes into the page unescaped, so callers pass fixed wording only, never something
    // taken from a request or the record.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width, initial-scale=1\"><title>KESTO</title><link rel=\"stylesheet\" "
           "href=\"/tablet.css\"></head><body><main class=\"message\"><p>" +
           text + "</p></main></body></html>\n";
}

// Host names match in any case.
std::string Lower(std::string text) {
    // Only ASCII letters change, so the result does not depend on the locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Walks the header part by part: in "a=1; kesto_tablet=xyz" the first part does not match, the
// second loses its leading space and yields "xyz". The first match wins; no header or no match
// gives an empty string, which Serve passes on to the session check.
std::string CookieOf(const HttpRequest& request) {
    const std::optional<std::string> header = request.Header("cookie");
    if (!header) return {};
    const std::string prefix = std::string(CookieName) + "=";
    std::string_view rest = *header;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view part = rest.substr(0, end);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (part.substr(0, prefix.size()) == prefix) return std::string(part.substr(prefix.size()));
        // Steps past the semicolon, or empties rest after the last part so that the loop ends.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return {};
}

// An empty contentType or setCookie leaves its header out. The length is the body's size in bytes,
// and "Connection: close" tells the client that no second request will be read.
std::string Serialized(int status, const std::string& contentType, const std::string& body,
                       const std::string& setCookie) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
    out += SecurityHeaders;
    if (!contentType.empty()) out += "Content-Type: " + contentType + "\r\n";
    if (!setCookie.empty()) out += "Set-Cookie: " + setCookie + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

}  // namespace

// One client connection: TLS handshake, one request within the time limit, one response, closed.
class TabletServer::Connection : public QObject {
  public:
    // The server is the parent, and the object deletes itself through deleteLater once it is
    // closed. The steps have an order: the counts come first, the limit is checked before TLS is
    // set up, and the signals are connected before the handshake starts so that none is missed.
    Connection(TabletServer& server, qintptr descriptor)
        : QObject(&server), server_(server), reader_(server.options_.Http) {
        ++server_.connections_;  // counted out by the destructor, whatever happens next
        socket_ = new QSslSocket(this);
        // peer_ is still empty here, so the destructor takes back the total count but no count for
        // an address.
        if (!socket_->setSocketDescriptor(descriptor)) {
            deleteLater();
            return;
        }
        peer_ = socket_->peerAddress().toString().toStdString();
        // The count includes this connection: with a limit of 4 the fifth from one address makes 5
        // and is closed. Its entry is taken back by the destructor like the others.
        if (++server_.connectionsFrom_[peer_] > server.options_.MaxConnectionsPerAddress) {
            Close();
            return;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(server.credentials_.Certificate);
        configuration.setPrivateKey(server.credentials_.Key);
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        // The server asks no certificate of its clients; their browsers check ours.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket_->setSslConfiguration(configuration);
        // Bounds what Qt holds for a client that sends faster than Read takes it.
        socket_->setReadBufferSize(64 * 1024);

        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { Close(); });
        // One deadline spans handshake, request and answer. Arriving bytes do not restart it, so a
        // client sending a byte at a time gains nothing.
        deadline_.start(server.options_.RequestTime);
        connect(socket_, &QSslSocket::readyRead, this, [this] { Read(); });
        connect(socket_, &QSslSocket::disconnected, this, [this] { Close(); });
        // A failed handshake (plain HTTP, an old protocol, a refused certificate) ends the connection
        // without an answer.
        connect(socket_, &QSslSocket::sslErrors, this, [this] { Close(); });
        // A client that hangs up after its answer is no failure; that case is left to the
        // disconnected signal. Other errors, or a hang-up before the answer, close at once.
        connect(socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError || !answered_) Close();
        });
        socket_->startServerEncryption();
    }

    // Must run while the server's counters still exist, which ~TabletServer sees to. An address
    // whose count falls to zero is erased, so the map holds only addresses with open connections.
    ~Connection() override {
        --server_.connections_;
        if (!peer_.empty() && --server_.connectionsFrom_[peer_] == 0) server_.connectionsFrom_.erase(peer_);
    }

    // The session ended: a connection still waiting for its request goes now; one whose answer is on
    // its way is closed once it is sent (or at its deadline).
    void Cut() {
        if (!answered_) Close();
    }

    // Several signals lead here, and abort can itself emit disconnected, which calls this again;
    // closed_ is set first so the second call returns. Deletion is deferred because the caller is
    // often a signal of the socket that this object owns.
    void Close() {
        if (closed_) return;
        closed_ = true;
        deadline_.stop();
        socket_->abort();
        deleteLater();
    }

  private:
    // Runs each time bytes arrive and keeps the partial request in reader_ until it is complete or
    // has failed. A failed one is answered with the reader's status and does not reach Serve.
    void Read() {
        // Bytes after the first request are read and dropped, which keeps it to one request per
        // connection.
        if (answered_) {
            socket_->readAll();
            return;
        }
        const QByteArray bytes = socket_->readAll();
        const HttpRequestReader::State state =
            reader_.Feed(std::string_view(bytes.constData(), bytes.size()));
        if (state == HttpRequestReader::State::NeedMore) return;
        if (state == HttpRequestReader::State::Failed) {
            Answer(Serialized(reader_.FailureStatus(), "text/plain; charset=utf-8", "", ""));
            return;
        }
        const Response response = server_.Serve(reader_.Request(), peer_);
        Answer(Serialized(response.Status, response.ContentType, response.Body, response.SetCookie));
    }

    void Answer(const std::string& bytes) {
        // Set before writing, so that Cut spares this connection from now on and Read ignores
        // further input.
        answered_ = true;
        socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Sent, then closed; the deadline still closes a client that stops reading.
        connect(socket_, &QSslSocket::encryptedBytesWritten, this, [this] {
            // Both counts must be zero: bytes may still wait to be encrypted, or be encrypted but
            // not yet sent. Disconnecting is then only the end of an answer already handed over.
            if (socket_->encryptedBytesToWrite() == 0 && socket_->bytesToWrite() == 0)
                socket_->disconnectFromHost();
        });
        socket_->flush();
    }

    TabletServer& server_;
    QSslSocket* socket_ = nullptr;
    HttpRequestReader reader_;
    QTimer deadline_;
    std::string peer_;
    bool answered_ = false;
    bool closed_ = false;
};

namespace {

// Overrides incomingConnection to pass on the bare descriptor, since QTcpServer would otherwise
// make a plain QTcpSocket of it and Connection needs a QSslSocket.
class Listener : public QTcpServer {
  public:
    explicit Listener(std::function<void(qintptr)> accept) : accept_(std::move(accept)) {}

  protected:
    void incomingConnection(qintptr descriptor) override { accept_(descriptor); }

  private:
    std::function<void(qintptr)> accept_;
};

}  // namespace

TabletServer::TabletServer(SubjectRecord& record, TabletCredentials credentials, TabletServerOptions options,
                           QObject* parent)
    : QObject(parent), record_(record), credentials_(std::move(credentials)), options_(std::move(options)) {
    // Only the interval is set here; Start runs the timer and Stop halts it.
    idleTimer_.setInterval(1000);
    connect(&idleTimer_, &QTimer::timeout, this, [this] { CheckIdle(); });
}

TabletServer::~TabletServer() {
    End();
    // Deleted here, while this is still a TabletServer: a connection's destructor counts itself out.
    qDeleteAll(findChildren<Connection*>(QString(), Qt::FindDirectChildrenOnly));
}

// Ends a running session first, then builds the new one. The listener becomes a member only after
// listen has succeeded, so a throw leaves the server stopped.
void TabletServer::Start() {
    End();
    auto listener = std::make_unique<Listener>([this](qintptr descriptor) { Accept(descriptor); });
    if (!listener->listen(options_.ListenAddress, options_.ListenPort))
        throw TabletServerError(
            "Cannot listen for the tablet on " + options_.ListenAddress.toString().toStdString() + " port " +
            std::to_string(options_.ListenPort) + ": " + listener->errorString().toStdString() + ".");
    // Asked of the listener rather than copied from the options: with port 0 the system picks one,
    // and Authority needs the real number.
    port_ = listener->serverPort();
    listener_ = std::move(listener);
    // Two separate secrets: the token is part of the address, the cookie goes only to the browser
    // that claims the session.
    session_.emplace(NewSecret(), NewSecret(), options_.IdleLimit, TabletClock::now());
    position_ = 0;
    finished_ = false;
    last_ = Status::Waiting;
    idleTimer_.start();
    emit statusChanged();
}

void TabletServer::End() {
    if (!listener_) return;
    Stop(Status::Ended);
}

// The listener goes first, so that no new connection comes in and listener_ already reads as
// stopped. last_ is set before the signals, so a slot that asks CurrentStatus gets the reason.
// session_ itself stays, ended, and Address can still be called.
void TabletServer::Stop(Status why) {
    idleTimer_.stop();
    listener_.reset();
    if (session_) session_->End();
    // Every open connection goes at once, so the address stops working now, not after its requests.
    for (Connection* connection : findChildren<Connection*>(QString(), Qt::FindDirectChildrenOnly))
        connection->Cut();
    last_ = why;
    emit statusChanged();
    emit sessionEnded(why);
}

void TabletServer::Accept(qintptr descriptor) {
    // The descriptor is already open at this point. A temporary socket takes it over and aborts
    // it; just returning would leave it open.
    if (connections_ >= options_.MaxConnections) {
        QTcpSocket refused;
        refused.setSocketDescriptor(descriptor);
        refused.abort();
        return;
    }
    new Connection(*this, descriptor);
}

// Worked out afresh on each call while the server runs; once stopped, it is the reason Stop
// stored. With LostAfter at 20 seconds, activity 25 seconds ago gives ConnectionLost and exactly
// 20 still gives Answering. A later request can bring it back to Answering.
TabletServer::Status TabletServer::CurrentStatus() const {
    if (!listener_) return last_;
    if (!session_->IsClaimed()) return Status::Waiting;
    if (TabletClock::now() - session_->LastActivity() > options_.LostAfter) return Status::ConnectionLost;
    return Status::Answering;
}

std::string TabletServer::Authority() const {
    // Only an IPv6 address contains a colon, and in a URL it needs brackets to set it apart from
    // the port.
    const bool v6 = options_.Host.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + options_.Host + "]" : options_.Host;
    // Browsers leave HTTPS's own port out of Host and Origin.
    return port_ == 443 ? host : host + ":" + std::to_string(port_);
}

std::string TabletServer::Address() const {
    if (!session_) return {};
    return "https://" + Authority() + "/a/" + session_->Token();
}

// Runs once a second. The passing of time alone emits no signal, so this is where a lost
// connection or an expired session gets noticed; statusChanged follows only when the status
// differs from the last one seen.
void TabletServer::CheckIdle() {
    if (!listener_) return;
    const Status before = last_;
    if (session_->Ended(TabletClock::now())) {
        Stop(Status::TimedOut);
        return;
    }
    last_ = CurrentStatus();
    if (last_ != before) emit statusChanged();
}

// Goes from the cheapest check to the session: running, host, public files, path, token and
// cookie. Nothing of the patient is read before the session check has returned Claimed or Allowed.
TabletServer::Response TabletServer::Serve(const HttpRequest& request, const std::string& peer) {
    // A connection accepted earlier can still deliver its request after the session has stopped.
    if (!listener_) return {404, "text/html; charset=utf-8", MessagePage("Not found."), {}};
    // A request must name our own address: a page elsewhere that renamed itself to us (DNS
    // rebinding) gets nothing.
    if (Lower(request.Header("host").value_or("")) != Lower(Authority()))
        return {400, "text/plain; charset=utf-8", "", {}};
    const std::string path = request.Path();
    // The page's style and script hold nothing of the patient; they need no token.
    if (request.Method == "GET" && path == "/tablet.css")
        return {200, "text/css; charset=utf-8", Resource("tablet.css"), {}};
    if (request.Method == "GET" && path == "/tablet.js")
        return {200, "text/javascript; charset=utf-8", Resource("tablet.js"), {}};
    const std::string prefix = "/a/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return {404, "text/html; charset=utf-8", MessagePage("Not found."), {}};
    // "/a/abc/answer" gives the token "abc" and the rest "/answer"; "/a/abc" gives "abc" and an
    // empty rest, which with GET is the page itself. "/a/abc/" leaves "/" and is not the page.
    const std::string afterPrefix = path.substr(prefix.size());
    const std::size_t slash = afterPrefix.find('/');
    const std::string token = afterPrefix.substr(0, slash);
    const std::string rest = slash == std::string::npos ? "" : afterPrefix.substr(slash);
    const bool isPage = rest.empty() && request.Method == "GET";
    const TabletSession::Access access =
        session_->Check(token, CookieOf(request), isPage, peer, TabletClock::now());
    switch (access) {
        case TabletSession::Access::NotFound:
            return {404, "text/html; charset=utf-8", MessagePage("Not found."), {}};
        case TabletSession::Access::RateLimited:
            return {429, "text/html; charset=utf-8", MessagePage("Please wait a minute and try again."), {}};
        case TabletSession::Access::Refused:
            return {
                403,
                "text/html; charset=utf-8",
                MessagePage("This questionnaire is already open on another device. Please ask at the desk "
                            "for a new code."),
                {}};
        case TabletSession::Access::Claimed:
        case TabletSession::Access::Allowed:
            break;
    }
    Response response = ServeSession(request, rest, peer);
    // The cookie is sent once, with the answer to the request that claimed the session. Its path
    // takes in the page and the requests below it, and HttpOnly keeps it from scripts.
    if (access == TabletSession::Access::Claimed) {
        response.SetCookie = std::string(CookieName) + "=" + session_->Cookie() + "; Path=/a/" + token +
                             "; Secure; HttpOnly; SameSite=Strict";
        emit statusChanged();
    }
    return response;
}

TabletServer::Response TabletServer::ServeSession(const HttpRequest& request, const std::string& rest,
                                                  const std::string&) {
    if (request.Method == "GET") {
        if (rest.empty()) return {200, "text/html; charset=utf-8", Resource("tablet.html"), {}};
        // Once finished, the tablet learns only that; the stored answers and the first name are no
        // longer sent.
        if (rest == "/state")
            return {200,
                    "application/json",
                    finished_ ? "{\"finished\":true}"
                              : TabletStateJson(record_, position_, options_.ShowFirstName),
                    {}};
        return {404, "text/html; charset=utf-8", MessagePage("Not found."), {}};
    }
    if (request.Method != "POST") return {405, "text/plain; charset=utf-8", "", {}};
    // Changes come only from our own page: its origin, its content type (which no plain form can send).
    const std::string origin = "https://" + Lower(Authority());
    // A missing Origin counts as an empty one and is refused too.
    if (Lower(request.Header("origin").value_or("")) != origin)
        return {403, "text/plain; charset=utf-8", "", {}};
    // Checked only when present, since not all browsers send this header.
    if (const auto site = request.Header("sec-fetch-site"); site && *site != "same-origin")
        return {403, "text/plain; charset=utf-8", "", {}};
    const std::string type = request.Header("content-type").value_or("");
    // Compares the first 16 characters, the length of "application/json", so a charset after it is
    // accepted.
    if (type.compare(0, 16, "application/json") != 0) return {415, "text/plain; charset=utf-8", "", {}};
    if (rest == "/answer") return ApplyAnswer(request.Body);
    if (rest == "/at") return MoveTo(request.Body);
    if (rest == "/finish") return Finish();
    return {404, "text/html; charset=utf-8", MessagePage("Not found."), {}};
}

namespace {

// Valid JSON that is not an object, such as an array, is refused like a syntax error.
std::optional<QJsonObject> JsonObjectOf(const std::string& body) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(body.data(), static_cast<qsizetype>(body.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// The value must be a JSON number without a fraction: 3 and 3.0 give 3, while 3.5 is cut to 3,
// differs and is refused, as are the string "3" and a missing key.
std::optional<int> WholeNumber(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (number != static_cast<double>(static_cast<int>(number))) return std::nullopt;
    return static_cast<int>(number);
}

}  // namespace

// Changes the record first, then has OnAnswerStored keep it, and reports success only after that.
// An Unchanged answer also gets 204, so a tablet that resends after a lost reply is not told of an
// error.
TabletServer::Response TabletServer::ApplyAnswer(const std::string& body) {
    if (finished_) return {409, "text/plain; charset=utf-8", "", {}};
    const std::optional<QJsonObject> object = JsonObjectOf(body);
    if (!object) return {400, "text/plain; charset=utf-8", "", {}};
    const std::optional<int> position = WholeNumber(*object, "position");
    const std::optional<int> condition = WholeNumber(*object, "condition");
    const QString letter = object->value("letter").toString();
    // A missing letter, or one that is not a string, reads as an empty string and fails the length
    // test.
    if (!position || !condition || letter.size() != 1) return {400, "text/plain; charset=utf-8", "", {}};
    const TabletAnswer answer{*position, *condition, static_cast<char>(letter.at(0).unicode())};
    // The whole record is copied because an answer also rescores it; putting back one letter would
    // leave the new scores.
    const SubjectRecord before = record_;
    const AnswerOutcome outcome = ApplyTabletAnswer(record_, answer);
    if (outcome == AnswerOutcome::Refused) return {400, "text/plain; charset=utf-8", "", {}};
    position_ = answer.Position;
    if (outcome == AnswerOutcome::Changed) {
        try {
            if (OnAnswerStored) OnAnswerStored(answer.Position);
        } catch (const std::exception&) {
            // Not kept: the tablet sends it again, so the record must not claim it either.
            record_ = before;
            return {500, "text/plain; charset=utf-8", "", {}};
        }
        // Comes after the store has succeeded, so listeners do not hear of an answer that was
        // taken back.
        emit answerStored(answer.Position);
    }
    emit statusChanged();
    return {204, {}, {}, {}};
}

// Sets where the page goes on when it is loaded again, without touching the record. Positions run
// from 0 to ItemCount - 1; a malformed body and a missing number get the same 400.
TabletServer::Response TabletServer::MoveTo(const std::string& body) {
    const std::optional<QJsonObject> object = JsonObjectOf(body);
    const std::optional<int> position = object ? WholeNumber(*object, "position") : std::nullopt;
    if (!position || *position < 0 || *position >= ItemCount)
        return {400, "text/plain; charset=utf-8", "", {}};
    position_ = *position;
    emit statusChanged();
    return {204, {}, {}, {}};
}

TabletServer::Response TabletServer::Finish() {
    if (!IsEveryPositionAnswered(record_)) return {409, "text/plain; charset=utf-8", "", {}};
    finished_ = true;
    // The answer goes out first; the session ends as soon as this request is done.
    QTimer::singleShot(0, this, [this] {
        // The session may have been stopped in the meantime, for instance by End; a second Stop
        // would emit its signals again.
        if (listener_) Stop(Status::Finished);
    });
    return {204, {}, {}, {}};
}
