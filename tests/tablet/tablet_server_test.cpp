// The tablet's HTTPS server on 127.0.0.1, with a certificate of the test's own that the client trusts
// (checks on): who may see and change what, the limits, and how a session ends.
#include "tablet/tablet_server.h"

#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "support/process_state.h"
#include "tablet/https_client.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The key pair is made at the first call and kept for the whole process, so every server here
// shows the same certificate and key generation is paid for once. The key is read as an
// elliptic-curve key and would come out null under another algorithm.
TabletCredentials TestCredentials() {
    static const PemPair pem = MakeSelfSignedCertificate("127.0.0.1", "localhost");
    TabletCredentials credentials;
    credentials.Certificate = QSslCertificate(QByteArray::fromStdString(pem.Certificate), QSsl::Pem);
    credentials.Key = QSslKey(QByteArray::fromStdString(pem.Key), QSsl::Ec, QSsl::Pem);
    return credentials;
}

// A server on a free local port and the client's side of it. Start must come before anything that
// sends, because host and path are known only then. Claim opens the page as the first browser and
// gives the cookie that the later requests need.
class TabletServerTest : public ::testing::Test {
  public:
    void SetUp() override {
        ResetProcessState({2024, 5, 6});
        // The tests work on this copy, not on the global record. The first name carries markup to
        // show that it is escaped, and the last name is there to show that it never reaches the
        // tablet.
        record = CurrentSubjectRecord;
        WriteTextField(record.FirstName, "<script>Ann");
        WriteTextField(record.LastName, "Lastname");
    }

    // Takes the options by value and overwrites the host, address and port, so a test sets only
    // what it is about. Port 0 lets the system choose a free port, which avoids clashes between
    // test runs.
    void Start(TabletServerOptions options = {}) {
        options.Host = "127.0.0.1";
        options.ListenAddress = QHostAddress::LocalHost;
        options.ListenPort = 0;
        // An untouched request time is shortened so that the slow-client tests need not wait for
        // the default. A value the test has set itself is kept.
        if (options.RequestTime == TabletServerOptions{}.RequestTime) options.RequestTime = 2500ms;
        server = std::make_unique<TabletServer>(record, TestCredentials(), options);
        server->Start();
        port = server->Port();
        host = "127.0.0.1:" + std::to_string(port);
        path = server->Address().substr(std::string("https://").size() + host.size());
    }

    HttpsReply Send(const std::string& request) {
        const QSslCertificate certificate = server->Credentials().Certificate;
        // Copied to a local because naming the member inside the lambda would capture this instead
        // of the value.
        const quint16 p = port;
        return WhileServing([=] { return SendBlocking(p, certificate, request); });
    }
    HttpsReply Get(const std::string& target, const std::map<std::string, std::string>& headers = {}) {
        return Send(RequestText("GET", target, host, headers));
    }
    // The page opened by the first browser: its cookie, as the browser would send it back.
    std::string Claim() {
        // Works once in a session: a further request without the cookie gets 403.
        const HttpsReply page = Get(path);
        EXPECT_EQ(page.Status, 200);
        const std::string setCookie = page.Header("set-cookie").value_or("");
        // Cuts at the first semicolon, which leaves name=value without the attributes. If the
        // header is missing the result is empty.
        return setCookie.substr(0, setCookie.find(';'));
    }
    // What a browser on our own page sends with a POST. Tests of refusals start from these and
    // spoil one.
    std::map<std::string, std::string> SameOrigin(const std::string& cookie) {
        return {{"Cookie", cookie}, {"Origin", "https://" + host}, {"Content-Type", "application/json"}};
    }
    // The position comes before the condition here, but the record is indexed the other way round:
    // Answer(cookie, 2, 1, 'B') is meant for Responses[1][2]. The letter goes into the JSON
    // unescaped, so it must not be a quote or a backslash.
    HttpsReply Answer(const std::string& cookie, int position, int condition, char letter) {
        const std::string body = "{\"position\":" + std::to_string(position) +
                                 ",\"condition\":" + std::to_string(condition) + ",\"letter\":\"" + letter +
                                 "\"}";
        return Send(RequestText("POST", path + "/answer", host, SameOrigin(cookie), body));
    }
    void ExpectSecurityHeaders(const HttpsReply& reply, const std::string& what) {
        // A missing header becomes an empty string, which passes the check for "unsafe" but fails
        // the two before it.
        const std::string csp = reply.Header("content-security-policy").value_or("");
        EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << what;
        EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << what;
        EXPECT_EQ(csp.find("unsafe"), std::string::npos) << what;
        EXPECT_EQ(reply.Header("x-content-type-options").value_or(""), "nosniff") << what;
        EXPECT_EQ(reply.Header("cache-control").value_or(""), "no-store") << what;
        EXPECT_EQ(reply.Header("referrer-policy").value_or(""), "no-referrer") << what;
    }

    // The server writes the answers into this very record. It is declared before the server and so
    // outlives it.
    SubjectRecord record{};
    std::unique_ptr<TabletServer> server;
    quint16 port = 0;
    std::string host, path;
};

struct Attempt {
    const char* What;
    // A function rather than a finished text, because the path, host and port are known only once
    // the server runs.
    std::function<std::string(TabletServerTest&, const std::string& cookie)> Request;
    int Status;
};

// Every way in that is not the patient's own browser on our own page is refused, changes nothing,
// and still carries the security headers.
TEST_F(TabletServerTest, RefusesEveryRequestThatIsNotTheSessionsOwn) {
    Start();
    // The session has to be taken first; otherwise the "second browser" below would be the first
    // and get 200.
    const std::string cookie = Claim();
    // 13 characters of name and equals sign, then the 32 digits of the secret. This also stops the
    // test if there was no cookie, since the refusals would then prove little.
    ASSERT_EQ(cookie.size(), std::string("kesto_tablet=").size() + 32);
    const std::string answer = R"({"position":0,"condition":0,"letter":"A"})";
    const std::string wrongToken = "/a/" + std::string(32, '0');
    // The inner lambda outlives this call, so it holds its own copies of the headers and the body.
    auto post = [&](std::map<std::string, std::string> headers, const std::string& body) {
        return [=](TabletServerTest& t, const std::string&) {
            return RequestText("POST", t.path + "/answer", t.host, headers, body);
        };
    };
    // The starting point for the POST attempts. Each changes one thing in an otherwise acceptable
    // request, so that its status can be put down to that one thing.
    const auto same = SameOrigin(cookie);
    auto without = [&](const char* name) {
        auto headers = same;
        headers.erase(name);
        return headers;
    };
    auto with = [&](const char* name, const std::string& value) {
        auto headers = same;
        headers[name] = value;
        return headers;
    };
    // All attempts come from one address, so wrong tokens must stay below ten in this list, or the
    // remaining rows would get 429. The over-long body is 5000 blanks before a valid answer;
    // blanks are allowed in JSON, so only its length is wrong. The plain http origin has the right
    // host and port, which shows that the scheme is compared too. Condition 2 is out of range, as
    // the conditions are 0 and 1.
    const Attempt attempts[] = {
        {"a wrong token", [&](auto& t, auto&) { return RequestText("GET", wrongToken, t.host); }, 404},
        {"a wrong token with the cookie",
         [&](auto& t, auto& c) {
             return RequestText("GET", wrongToken + "/state", t.host, {{"Cookie", c}});
         },
         404},
        {"a path outside the session",
         [&](auto& t, auto&) { return RequestText("GET", "/etc/passwd", t.host); }, 404},
        {"a second browser", [&](auto& t, auto&) { return RequestText("GET", t.path, t.host); }, 403},
        {"the state without the cookie",
         [&](auto& t, auto&) { return RequestText("GET", t.path + "/state", t.host); }, 403},
        {"an answer without the cookie", post(without("Cookie"), answer), 403},
        {"an answer from another origin", post(with("Origin", "https://evil.example"), answer), 403},
        {"an answer over plain http's origin", post(with("Origin", "http://" + host), answer), 403},
        {"an answer with no origin", post(without("Origin"), answer), 403},
        {"an answer a cross-site fetch sent", post(with("Sec-Fetch-Site", "cross-site"), answer), 403},
        {"an answer as a form", post(with("Content-Type", "application/x-www-form-urlencoded"), answer), 415},
        {"an over-long body", post(same, std::string(5000, ' ') + answer), 413},
        {"another host name (rebinding)",
         [&](auto& t, auto& c) {
             return RequestText("POST", t.path + "/answer", "evil.example:" + std::to_string(t.port),
                                t.SameOrigin(c), answer);
         },
         400},
        {"an answer to a condition not asked", post(same, R"({"position":0,"condition":2,"letter":"A"})"),
         400},
        {"an answer that is no JSON", post(same, "position=0"), 400},
        {"a method other than GET and POST",
         [&](auto& t, auto& c) {
             return RequestText("DELETE", t.path + "/state", t.host, {{"Cookie", c}});
         },
         405},
    };
    // Compared as a whole after the loop, so that a change to any field shows, not just one to the
    // answers.
    const SubjectRecord before = record;
    for (const Attempt& attempt : attempts) {
        const HttpsReply reply = Send(attempt.Request(*this, cookie));
        EXPECT_EQ(reply.Status, attempt.Status) << attempt.What;
        ExpectSecurityHeaders(reply, attempt.What);
        // Without its leading "/a/" the path is the bare token, which must not come back even in
        // an error that quotes the request.
        EXPECT_EQ(reply.Body.find(path.substr(3)), std::string::npos)
            << attempt.What << ": no token in a reply";
    }
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);

    // The session's own browser, for contrast: every one of these is served.
    const HttpsReply page = Get(path, {{"Cookie", cookie}});
    EXPECT_EQ(page.Status, 200);
    ExpectSecurityHeaders(page, "the page");
    EXPECT_FALSE(page.Header("set-cookie")) << "the cookie is given once";
    // The same answer that was refused above, now with nothing spoilt: this shows that the
    // refusals were not due to the answer itself.
    EXPECT_EQ(Answer(cookie, 0, 0, 'A').Status, 204);
    EXPECT_EQ(record.Responses[0][0], 'A');
}

TEST_F(TabletServerTest, CookieIsHttpOnlySecureStrictAndBoundToTheSession) {
    Start();
    const HttpsReply page = Get(path);
    const std::string setCookie = page.Header("set-cookie").value_or("");
    for (const char* part : {"; Secure", "; HttpOnly", "; SameSite=Strict"})
        EXPECT_NE(setCookie.find(part), std::string::npos) << part << " in " << setCookie;
    // With the session's own path the browser does not send the cookie to the address of another
    // session on the same host.
    EXPECT_NE(setCookie.find("; Path=" + path), std::string::npos) << setCookie;
    EXPECT_EQ(setCookie.find("Max-Age"), std::string::npos) << "a session cookie: gone with the browser";
}

TEST_F(TabletServerTest, StateShowsOnlyTheFirstNameEscaped) {
    Start();
    const std::string cookie = Claim();
    const HttpsReply state = Get(path + "/state", {{"Cookie", cookie}});
    ASSERT_EQ(state.Status, 200);
    EXPECT_EQ(state.Header("content-type").value_or(""), "application/json");
    EXPECT_NE(state.Body.find(R"("firstName":"\u003cscript\u003eAnn")"), std::string::npos) << state.Body;
    EXPECT_EQ(state.Body.find('<'), std::string::npos);
    EXPECT_EQ(state.Body.find("Lastname"), std::string::npos);
}

TEST_F(TabletServerTest, SlowClientIsCutOffAndOthersAreStillServed) {
    Start();
    const QSslCertificate certificate = server->Credentials().Certificate;
    const std::string request = RequestText("GET", path, host);
    QElapsedTimer timer;
    timer.start();
    const quint16 p = port;
    const HttpsReply slow = WhileServing([=] { return SendBlocking(p, certificate, request, 10, 4s); });
    // Connected with status 0 means that the connection was made and then closed without a reply.
    // Where nothing listens, Connected is false instead.
    EXPECT_TRUE(slow.Connected);
    EXPECT_EQ(slow.Status, 0) << "closed before the request was whole: " << slow.Raw;
    // A wide bound, to catch a server that hangs without failing on a slow machine.
    EXPECT_LT(timer.elapsed(), 20000);
    // One that says nothing at all after the handshake goes the same way.
    const HttpsReply idle = WhileServing([=] { return SendBlocking(p, certificate, request, 0, 4s); });
    EXPECT_TRUE(idle.Connected);
    EXPECT_EQ(idle.Status, 0) << idle.Raw;
    // Nothing was claimed by the slow one.
    EXPECT_EQ(Get(path).Status, 200);
}

TEST_F(TabletServerTest, OneAddressCannotTakeEveryPlace) {
    TabletServerOptions options;
    options.MaxConnectionsPerAddress = 2;
    Start(options);
    const QSslCertificate certificate = server->Credentials().Certificate;
    const quint16 p = port;
    const std::string request = RequestText("GET", path, host);
    // Two that hold their places by saying nothing, and a third meanwhile.
    auto holder = [=] { return SendBlocking(p, certificate, request, 0, 4s); };
    // The three connections must overlap, so they all run within one WhileServing call, the two
    // holders on threads of their own.
    const HttpsReply third = WhileServing([=] {
        auto first = std::async(std::launch::async, holder);
        auto second = std::async(std::launch::async, holder);
        // Long enough for both holders to be connected, and well below the 2500 ms request time
        // after which the server would drop them and free their places.
        std::this_thread::sleep_for(600ms);
        HttpsReply reply = SendBlocking(p, certificate, request);
        // Waiting for both here makes sure that their places are given up before the request after
        // this block.
        first.get();
        second.get();
        return reply;
    });
    EXPECT_EQ(third.Status, 0) << "a third place from one address: " << third.Raw;
    EXPECT_EQ(Get(path).Status, 200) << "places free again";
}

// Not even an error page or a redirect may go out unencrypted.
TEST_F(TabletServerTest, PlainHttpGetsNoAnswer) {
    Start();
    const quint16 p = port;
    const std::string request = RequestText("GET", path, host);
    const std::string raw = WhileServing([=] { return SendPlainBlocking(p, request); });
    EXPECT_EQ(raw.find("HTTP/1."), std::string::npos) << raw;
    EXPECT_EQ(raw.find("<html"), std::string::npos);
}

// The tenth wrong token still gets 404. The next request gets 429 although its path and cookie are
// right, since all of them come from the same address.
TEST_F(TabletServerTest, TenWrongTokensRefuseTheAddressForAMinute) {
    Start();
    const std::string cookie = Claim();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Get("/a/" + std::string(32, 'f')).Status, 404) << i;
    EXPECT_EQ(Get(path + "/state", {{"Cookie", cookie}}).Status, 429);
}

TEST_F(TabletServerTest, EndedSessionStopsListeningAtOnce) {
    Start();
    const std::string cookie = Claim();
    QSignalSpy ended(server.get(), &TabletServer::sessionEnded);
    server->End();
    // Checked without running the event loop in between: End sends the signal before it returns,
    // and only once.
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).value<TabletServer::Status>(), TabletServer::Status::Ended);
    const HttpsReply reply = Get(path + "/state", {{"Cookie", cookie}});
    EXPECT_FALSE(reply.Connected) << "nothing listens any more";
    EXPECT_FALSE(server->IsRunning());
    // A new session: a new address; the old token and cookie open nothing.
    server->Start();
    // Start makes a new token and may get another port, so port, host and path are all taken anew.
    port = server->Port();
    host = "127.0.0.1:" + std::to_string(port);
    const std::string oldPath = path;
    path = server->Address().substr(std::string("https://").size() + host.size());
    EXPECT_NE(path, oldPath);
    // The two statuses differ on purpose. The old token is unknown to the new session, hence 404;
    // the new token is right but the old cookie is not, hence 403.
    EXPECT_EQ(Get(oldPath + "/state", {{"Cookie", cookie}}).Status, 404);
    EXPECT_EQ(Get(path + "/state", {{"Cookie", cookie}}).Status, 403);
}

// Nobody opens the page here, so the idle time must run from the start of the session and not only
// from the first request.
TEST_F(TabletServerTest, IdleSessionTimesOut) {
    TabletServerOptions options;
    options.IdleLimit = 1s;
    Start(options);
    QSignalSpy ended(server.get(), &TabletServer::sessionEnded);
    // Waiting runs the event loop, without which the server could not notice the time.
    EXPECT_TRUE(ended.wait(5000));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).value<TabletServer::Status>(), TabletServer::Status::TimedOut);
    EXPECT_FALSE(Get(path).Connected);
}

TEST_F(TabletServerTest, FinishNeedsEveryAnswerThenEndsTheSession) {
    // Set before the server starts. With the second condition off, one answer for each item is
    // enough to finish.
    record.SecondEnabled = 0;
    Start();
    const std::string cookie = Claim();
    QSignalSpy stored(server.get(), &TabletServer::answerStored);
    QSignalSpy ended(server.get(), &TabletServer::sessionEnded);
    const std::string finish = RequestText("POST", path + "/finish", host, SameOrigin(cookie), "{}");
    // Answers items 0 to 22 and leaves 23, the last, open.
    for (int p = 0; p < ItemCount - 1; ++p) ASSERT_EQ(Answer(cookie, p, 0, 'C').Status, 204);
    EXPECT_EQ(Send(finish).Status, 409) << "one item unanswered";
    ASSERT_EQ(Answer(cookie, 23, 0, 'E').Status, 204);
    ASSERT_EQ(Answer(cookie, 23, 0, 'E').Status, 204) << "sent again: still acknowledged";
    // 23 answers from the loop and one for the last item make 24. The repeated one gets its 204,
    // so a tablet that missed the reply can simply send again, but it raises no signal.
    EXPECT_EQ(stored.count(), ItemCount) << "the repeat changed nothing";
    EXPECT_EQ(Send(finish).Status, 204);
    // The signal may come before or after the reply. Waiting when it has already come would wait
    // for a second one and waste the two seconds.
    if (ended.count() == 0) ended.wait(2000);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).value<TabletServer::Status>(), TabletServer::Status::Finished);
    EXPECT_FALSE(Get(path + "/state", {{"Cookie", cookie}}).Connected);
}

TEST_F(TabletServerTest, AnswerTheHostCouldNotKeepIsUndoneAndRefused) {
    Start();
    const std::string cookie = Claim();
    // Stands for a host that cannot save. The exception must not escape from the server: it
    // becomes a 500, and the answer already put in the record is taken back to N, so the record
    // never holds what the tablet was told had failed.
    server->OnAnswerStored = [](int) { throw std::runtime_error("disk full"); };
    EXPECT_EQ(Answer(cookie, 2, 1, 'B').Status, 500);
    EXPECT_EQ(record.Responses[1][2], 'N');
}

// Opening the page turns Waiting into Answering, silence beyond LostAfter turns that into
// ConnectionLost, and the next request brings Answering back. A lost connection is therefore not
// the end of the session, and the cookie stays good.
TEST_F(TabletServerTest, StatusFollowsTheTablet) {
    TabletServerOptions options;
    options.LostAfter = 1000ms;
    Start(options);
    EXPECT_EQ(server->CurrentStatus(), TabletServer::Status::Waiting);
    const std::string cookie = Claim();
    EXPECT_EQ(server->CurrentStatus(), TabletServer::Status::Answering);
    ASSERT_EQ(Send(RequestText("POST", path + "/at", host, SameOrigin(cookie), R"({"position":6})")).Status,
              204);
    EXPECT_EQ(server->Position(), 6);
    // Well over the 1000 ms limit, with the event loop running so that the server can notice the
    // silence.
    QTest::qWait(2500);
    EXPECT_EQ(server->CurrentStatus(), TabletServer::Status::ConnectionLost);
    EXPECT_EQ(Get(path + "/state", {{"Cookie", cookie}}).Status, 200);
    EXPECT_EQ(server->CurrentStatus(), TabletServer::Status::Answering);
}

TEST(TabletServerStart, AddressInUseIsRefusedWithAMessage) {
    SubjectRecord record{};
    TabletServerOptions options;
    options.Host = "127.0.0.1";
    options.ListenAddress = QHostAddress::LocalHost;
    options.ListenPort = 0;
    TabletServer first(record, TestCredentials(), options);
    first.Start();
    // The first server was given a free port by the system; asking for that same number makes the
    // clash certain.
    options.ListenPort = first.Port();
    TabletServer second(record, TestCredentials(), options);
    try {
        second.Start();
        // Without this a second server that started after all would leave the test passing up to
        // the last check.
        FAIL() << "listened on a port in use";
    } catch (const TabletServerError& e) {
        // The message must name the port, so that the user knows which one is taken.
        EXPECT_NE(std::string(e.what()).find(std::to_string(first.Port())), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.IsRunning());
}

}  // namespace
