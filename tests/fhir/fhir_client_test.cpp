// The FHIR client against the test peer: settings refused by key, each fault's message, retries, TLS.
#include "fhir/fhir_client.h"
#include "fhir/fhir_connection.h"

#include "fhir/fhir_test_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Exercises the settings reader and the HTTP client inside the test process, with a local server
// that misbehaves by path, such as "busy/2" or "garbage". Settings tests write a small ini file
// and read it back through ReadFhirConnection; client tests build a FhirConnection directly and
// look at the FhirError that comes out. Where the number of requests matters, the server's own log
// is asked, so retries and refused connections are counted at the receiving end. The token
// variable is cleared around each test, because it overrides a token file.
constexpr const char* Token = "s3cret-T0ken.value";

// Runs a request and returns the FhirError's text, or "" when it succeeded.
template <typename F>
std::string ErrorOf(F&& request) {
    // Another type of exception is not caught and fails the test, so "" does mean success.
    try {
        request();
    } catch (const FhirError& e) {
        return e.what();
    }
    return {};
}

class FhirClientTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        // A token left in the environment of whoever runs the tests would win over the token files
        // written here.
        unsetenv(FhirTokenVariable);
    }
    void TearDown() override {
        unsetenv(FhirTokenVariable);
        CliTest::TearDown();
    }
    FhirConnection Connection(const std::string& url, const std::string& token = Token,
                              int timeout = 10) const {
        // CaFile keeps its default; the TLS test sets it on its own copies.
        FhirConnection c;
        c.ServerUrl = url;
        c.Token = token;
        c.TimeoutSeconds = timeout;
        return c;
    }
    std::string TokenFile(const std::string& text, mode_t mode) const {
        const fs::path path = Dir / "token";
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the file is read. The mode is set afterwards because a new file gets its mode
        // from the umask and an existing one keeps its old mode.
        std::ofstream(path, std::ios::binary) << text;
        ::chmod(path.c_str(), mode);
        return path.string();
    }
    // Requests the test peer saw for one path.
    static int Requests(const TestFhirServer& server, const std::string& path,
                        const std::string& caFile = {}) {
        // The log is fetched without a token, which is the empty last member. Over TLS the caller
        // must pass the CA file, or this request would fail as well.
        const Json log = FhirClient(FhirConnection{server.BaseUrl(), caFile, 10, {}}).Get("_log")["log"];
        int n = 0;
        // The log holds full paths, so "busy/2" is looked for as "/fhir/busy/2".
        for (const Json& entry : log) n += entry["path"] == "/fhir/" + path ? 1 : 0;
        return n;
    }
};

TEST_F(FhirClientTest, BadSettingsAreRefusedNamingTheKey) {
    const std::string goodToken = TokenFile("tok", 0600);
    // Named is the text the message must hold. Most cases ask for the refused value as well, so a
    // user can find the line: 0 and 3601 lie outside the range for Timeout, and "5s" shows that
    // trailing letters are not dropped.
    struct Case {
        std::string Lines;
        std::string Named;
    } cases[] = {
        {"ServerUrl=ftp://example.org/fhir",
         "ServerUrl \"ftp://example.org/fhir\" is not an http or https URL"},
        {"ServerUrl=https://exa mple.org", "ServerUrl"},
        {"ServerUrl=https://example.org/fhir?x=1", "ServerUrl"},
        {"ServerUrl=https://", "ServerUrl \"https://\" names no server"},
        {"ServerUrl=https://user:pw@example.org", "holds a user name"},
        {"Timeout=0", "Timeout \"0\""},
        {"Timeout=ten", "Timeout \"ten\""},
        {"Timeout=5s", "Timeout \"5s\""},
        {"Timeout=3601", "Timeout \"3601\""},
        {"CaFile=" + (Dir / "missing.pem").string(), "CaFile"},
        {"CaFile=" + Dir.string(), "CaFile"},
        {"TokenFile=" + (Dir / "missing").string(), "TokenFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        const std::string ini = WriteIni(Dir, "[Fhir]\n" + c.Lines + "\n");
        try {
            ReadFhirConnection(ini);
            // Reached when the call did not throw, so a setting that is accepted counts as a
            // failure.
            ADD_FAILURE() << "accepted";
        } catch (const FhirSettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
        }
    }
}

TEST_F(FhirClientTest, ATokenOthersMayReadOrThatCouldSplitAHeaderIsRefusedWithoutQuotingIt) {
    // Mode 0640 shows that reading by the group is already too much. A line break inside the token
    // would start a second header, while the one at the end of a line does no harm and is trimmed.
    struct Case {
        std::string Text;
        mode_t Mode;
        std::string Named;
    } cases[] = {
        {"abc123secret\n", 0644, "may be read by others"},
        {"abc123secret\n", 0640, "may be read by others"},
        {"abc123secret\r\nX-Other: 1", 0600, "visible ASCII"},
        {"  \n", 0600, "holds no token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Named);
        const std::string ini = WriteIni(Dir, "[Fhir]\nTokenFile=" + TokenFile(c.Text, c.Mode) + "\n");
        try {
            ReadFhirConnection(ini);
            ADD_FAILURE() << "accepted";
        } catch (const FhirSettingsError& e) {
            EXPECT_NE(std::string(e.what()).find("TokenFile"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
            // The message may name the key and the file, but must not repeat the token's text.
            EXPECT_EQ(std::string(e.what()).find("abc123secret"), std::string::npos) << e.what();
        }
    }
    // The variable is held to the same rule as the file: a space is not allowed, and the message
    // names the variable without its value.
    setenv(FhirTokenVariable, "two words", 1);
    const std::string ini = WriteIni(Dir, "[Fhir]\n");
    try {
        ReadFhirConnection(ini);
        ADD_FAILURE() << "accepted";
    } catch (const FhirSettingsError& e) {
        EXPECT_NE(std::string(e.what()).find(FhirTokenVariable), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("two words"), std::string::npos) << e.what();
    }
}

TEST_F(FhirClientTest, GoodSettingsAreRead) {
    // Blanks around the value and the slash at the end of the URL are dropped, so a path can be
    // added with one slash. The token loses its blanks and line break in the same way.
    const std::string ini =
        WriteIni(Dir, "[Fhir]\nServerUrl = https://fhir.example.org/r4/ \nTimeout=7\nTokenFile=" +
                          TokenFile("  from-file\n", 0600) + "\n");
    FhirConnection c = ReadFhirConnection(ini);
    EXPECT_EQ(c.ServerUrl, "https://fhir.example.org/r4");
    EXPECT_EQ(c.TimeoutSeconds, 7);
    EXPECT_EQ(c.Token, "from-file");
    // An address passed by the caller replaces the one in the file and loses its final slash too.
    EXPECT_EQ(ReadFhirConnection(ini, "http://127.0.0.1:8080/").ServerUrl, "http://127.0.0.1:8080");
    setenv(FhirTokenVariable, "from-environment", 1);
    // The environment wins over the token file that the same settings name.
    EXPECT_EQ(ReadFhirConnection(ini).Token, "from-environment");
    // A missing file or section gives the defaults: no server, no token.
    unsetenv(FhirTokenVariable);
    c = ReadFhirConnection((Dir / "none.ini").string());
    EXPECT_EQ(c.ServerUrl, "");
    EXPECT_EQ(c.Token, "");
    EXPECT_EQ(c.TimeoutSeconds, DefaultFhirTimeoutSeconds);
}

TEST_F(FhirClientTest, EachFaultHasAMessageThatNeverHoldsTheToken) {
    TestFhirServer server(Token);
    ASSERT_NE(server.Port(), 0);
    const std::string base = server.BaseUrl();
    // Status is the HTTP status of the answer: 200 where the transfer worked but the body was no
    // FHIR, and 0 where no answer came in time. The initialisers call the fixture's Connection
    // method; the member of that name hides it inside the struct alone.
    struct Case {
        std::string Path;
        FhirConnection Connection;
        std::string Named;
        long Status;
    } cases[] = {
        {"refuse", Connection(base), "refused the token (HTTP 401)", 401},
        {"busy/0", Connection(base, "wrong-token"), "refused the token (HTTP 401)", 401},
        {"busy/0", Connection(base, ""),
         "asks for a token (HTTP 401); set [Fhir] TokenFile or KESTO_FHIR_TOKEN", 401},
        {"garbage", Connection(base), "with something that is not FHIR JSON", 200},
        {"not-fhir", Connection(base), "with something that is not FHIR JSON", 200},
        {"invalid", Connection(base), "HTTP 422: error: Bundle.entry[2]: the resource is not valid", 422},
        {"nothing-here", Connection(base), "HTTP 404", 404},
        {"busy-long", Connection(base), "is busy (HTTP 503) and was still after 1 try", 503},
        {"slow", Connection(base, Token, 1), "did not answer within 1 seconds", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        try {
            FhirClient(c.Connection).Get(c.Path);
            ADD_FAILURE() << "no error";
        } catch (const FhirError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.Named), std::string::npos) << text;
            // The server's address is in the message, so the user sees which server the fault
            // belongs to.
            EXPECT_NE(text.find(base), std::string::npos) << text;
            EXPECT_EQ(text.find(Token), std::string::npos) << text;
            EXPECT_EQ(e.Status, c.Status);
        }
    }
}

TEST_F(FhirClientTest, ResultPagesAreBoundedAndANextLinkMayNotLeaveTheServer) {
    TestFhirServer server(Token);
    const FhirClient client(Connection(server.BaseUrl()));
    int pages = 0;
    // Called once for each page; it counts through a reference, so it is set back to 0 between
    // searches.
    const auto count = [&pages](const Json&) { ++pages; };
    // The limit is 5 pages: five are handed over, and then the search ends with an error without
    // asking for a sixth.
    EXPECT_NE(ErrorOf([&] { client.Search("endless", count, 5); }).find("more than 5 pages"),
              std::string::npos);
    EXPECT_EQ(pages, 5);
    // The server's count agrees, so no page was fetched and then thrown away.
    EXPECT_EQ(Requests(server, "endless"), 5);
    pages = 0;
    EXPECT_NE(ErrorOf([&] { client.Search("elsewhere", count); }).find("pointed to another address"),
              std::string::npos);
    // The first page was good and is handed over before its link is refused, so a caller may
    // already have used some pages when the error comes.
    EXPECT_EQ(pages, 1);
    // A search that ends: the pages' next links are followed to the last.
    pages = 0;
    EXPECT_EQ(ErrorOf([&] { client.Search("busy/0", count); }), "");
    EXPECT_EQ(pages, 1);
}

TEST_F(FhirClientTest, BusyAnswersAreRetriedAfterTheirRetryAfterABoundedNumberOfTimes) {
    TestFhirServer server(Token);
    RetryPolicy three;
    // Attempts counts the first try as well, so three means at most two retries.
    three.Attempts = 3;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf([&] { FhirClient(Connection(server.BaseUrl()), three).Get("busy/2"); }), "");
    // Two waits of one second make two seconds at the least. There is no upper limit, as a slow
    // machine may take longer, and the steady clock does not jump when the time of day is set.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));  // Retry-After: 1, twice
    // Two busy answers and then the good one.
    EXPECT_EQ(Requests(server, "busy/2"), 3);
    EXPECT_EQ(ErrorOf([&] { FhirClient(Connection(server.BaseUrl()), three).Get("busy-date/1"); }), "");
    EXPECT_EQ(Requests(server, "busy-date/1"), 2);
    const std::string error = ErrorOf([&] { FhirClient(Connection(server.BaseUrl()), three).Get("busy/9"); });
    EXPECT_NE(error.find("busy (HTTP 503) and was still after 3 tries"), std::string::npos) << error;
    // The third busy answer ends it, though the server would have gone on.
    EXPECT_EQ(Requests(server, "busy/9"), 3);
}

TEST_F(FhirClientTest, AStoppedServerIsNamedAsUnreachable) {
    TestFhirServer server(Token);
    // Read while the server still runs; the stopped port is then the address to be refused.
    const std::string base = server.BaseUrl();
    server.Stop();
    const std::string error = ErrorOf([&] { FhirClient(Connection(base)).Get("busy/0"); });
    EXPECT_NE(error.find("cannot reach the FHIR server at " + base), std::string::npos) << error;
    // The constructor itself refuses an empty address, before any request. The checks below also
    // just construct a client, so they need no network.
    EXPECT_NE(ErrorOf([] { FhirClient(FhirConnection{}); }).find("no FHIR server is set"), std::string::npos);
    // A token goes over plain HTTP to this machine alone.
    EXPECT_NE(ErrorOf([] {
                  FhirClient(FhirConnection{"http://fhir.example.org", {}, 5, Token});
              }).find("over plain HTTP, which would show the token"),
              std::string::npos);
    // This name begins like the loopback address but belongs to another host, so comparing the
    // beginning of the name would not be enough.
    EXPECT_NE(ErrorOf([] {
                  FhirClient(FhirConnection{"http://127.0.0.1.example.org", {}, 5, Token});
              }).find("over plain HTTP"),
              std::string::npos);
    // Plain HTTP is accepted when there is no token to show.
    EXPECT_EQ(ErrorOf([] { FhirClient(FhirConnection{"http://fhir.example.org", {}, 5, {}}); }), "");
    EXPECT_EQ(ErrorOf([] { FhirClient(FhirConnection{"http://localhost:8080/fhir", {}, 5, Token}); }), "");
}

TEST_F(FhirClientTest, TlsIsVerifiedAgainstTheCaFileAndRefusedWithoutIt) {
    // Two separate certificates: the first is used by the server and given to the client as its CA
    // file, the second is a valid file that did not sign it.
    ASSERT_TRUE(MakeCertificate(Dir, "server"));
    ASSERT_TRUE(MakeCertificate(Dir, "other"));
    TestFhirServer server(Token, (Dir / "server.pem").string(), (Dir / "server-key.pem").string());
    ASSERT_NE(server.Port(), 0);
    ASSERT_EQ(server.BaseUrl().rfind("https://", 0), 0u);
    const std::string ini = WriteIni(
        Dir, "[Fhir]\nServerUrl=" + server.BaseUrl() + "\nCaFile=" + (Dir / "server.pem").string() + "\n");
    FhirConnection trusted = ReadFhirConnection(ini);
    // The settings name no token file and the variable is cleared, so the token is set here.
    trusted.Token = Token;
    EXPECT_EQ(FhirClient(trusted).Get("busy/0")["type"], "searchset");

    FhirConnection system = trusted;  // the system's authorities only
    // An empty CaFile leaves the system's own authorities, which do not know the test's
    // certificate.
    system.CaFile.clear();
    FhirConnection other = trusted;  // another authority
    other.CaFile = (Dir / "other.pem").string();
    for (const FhirConnection& c : {system, other}) {
        const std::string error = ErrorOf([&] { FhirClient(c).Get("busy/0"); });
        EXPECT_NE(error.find("could not be verified"), std::string::npos) << error;
        // The message names the setting, since that is where a user with a private authority has
        // to look.
        EXPECT_NE(error.find("CaFile"), std::string::npos) << error;
    }
    // Only the trusted request reached the server's handler.
    EXPECT_EQ(Requests(server, "busy/0", trusted.CaFile), 1);
}

}  // namespace
