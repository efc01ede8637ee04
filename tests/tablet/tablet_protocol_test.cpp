// The tablet's session rules (one browser, one subject, until it ends; guessing refused), its
// request reader's limits and its settings.
#include "tablet/http_request.h"
#include "tablet/tablet_session.h"
#include "tablet/tablet_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;
using Access = TabletSession::Access;

// Token and cookie have the form NewSecret gives, 32 lower-case hex digits, and differ from the
// first digit on, so taking one for the other is always noticed.
const std::string Token = "0123456789abcdef0123456789abcdef";
const std::string Cookie = "fedcba9876543210fedcba9876543210";

// 128 bits at 4 bits a hex digit make 32 characters. Among 200 such values a chance repeat is
// practically impossible, so a set smaller than 200 means that the generator repeats itself.
TEST(TabletSecret, HexOf128RandomBits) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string secret = NewSecret();
        ASSERT_EQ(secret.size(), 32u);
        EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
        seen.insert(secret);
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_TRUE(SecretsEqual(Token, Token));
    EXPECT_FALSE(SecretsEqual(Token, Cookie));
    // The first 31 digits agree here and the empty string has none to disagree, so a comparison of
    // the shared characters alone would wrongly accept both. The length has to count too.
    EXPECT_FALSE(SecretsEqual(Token, Token.substr(0, 31)));
    EXPECT_FALSE(SecretsEqual(Token, ""));
}

// Each step: a request (token, cookie, may it claim, from where, how long after the start) and the
// access it must get, in order, on one session.
struct Step {
    const char* What;
    std::string Token;
    std::string Cookie;
    bool MayClaim;
    std::string Address;
    // Counted from the start of the session, not from the step before.
    std::chrono::milliseconds At;
    Access Expected;
};

// The steps share one session and each builds on the state left by those before, so their order
// matters: the claim at 3 s is what turns a request without a cookie from Claimed into Refused.
TEST(TabletSession, OneBrowserOneSessionUntilItEnds) {
    const TabletClock::time_point start{};
    TabletSession session(Token, Cookie, 15min, start);
    // Only the last digit differs from Token (e for f), so a comparison that stops early would let
    // it through.
    const std::string wrong = "0123456789abcdef0123456789abcdee";
    // The idle limit is inclusive and each allowed request restarts it. The request at 4 s is
    // followed by one exactly 15 minutes later, which is still allowed and moves the limit to 4 s
    // + 30 min; one millisecond past that the same token and cookie get NotFound.
    const Step steps[] = {
        {"an answer before the page was opened", Token, "", false, "10.0.0.2", 1s, Access::Refused},
        {"a wrong token", wrong, "", true, "10.0.0.2", 2s, Access::NotFound},
        {"a cookie but a wrong token", wrong, Cookie, true, "10.0.0.2", 2s, Access::NotFound},
        {"the first browser", Token, "", true, "10.0.0.2", 3s, Access::Claimed},
        {"that browser again", Token, Cookie, false, "10.0.0.2", 4s, Access::Allowed},
        {"a second browser", Token, "", true, "10.0.0.3", 5s, Access::Refused},
        {"a forged cookie", Token, wrong, true, "10.0.0.3", 6s, Access::Refused},
        {"no cookie from the first address", Token, "", false, "10.0.0.2", 7s, Access::Refused},
        {"15 minutes after the last request", Token, Cookie, false, "10.0.0.2", 4s + 15min, Access::Allowed},
        {"15 minutes and a moment", Token, Cookie, false, "10.0.0.2", 4s + 30min + 1ms, Access::NotFound},
    };
    for (const Step& step : steps)
        EXPECT_EQ(session.Check(step.Token, step.Cookie, step.MayClaim, step.Address, start + step.At),
                  step.Expected)
            << step.What;
    EXPECT_TRUE(session.Ended(start + 31min));
}

// Even the right token with the right cookie gets NotFound after End, the same access as a wrong
// token, so the reply does not tell that a session was ever there.
TEST(TabletSession, EndedSessionAnswersAsAnUnknownPath) {
    const TabletClock::time_point start{};
    TabletSession session(Token, Cookie, 15min, start);
    EXPECT_EQ(session.Check(Token, "", true, "a", start), Access::Claimed);
    session.End();
    EXPECT_EQ(session.Check(Token, Cookie, false, "a", start + 1s), Access::NotFound);
}

// Guesses are counted by address, over a minute. The last loop guesses every 7 s: a minute holds
// at most nine of those (0, 7, ... 56 s), one short of the limit, so all twenty get the plain
// NotFound.
TEST(TabletSession, TenWrongTokensInAMinuteRefuseTheAddressForAMinute) {
    const TabletClock::time_point start{};
    // An hour of idle limit keeps the timeout out of this test, which covers less than four
    // minutes.
    TabletSession session(Token, Cookie, 60min, start);
    const std::string wrong(32, '0');
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(session.Check(wrong, "", true, "guesser", start + i * 1s), Access::NotFound);
    // Nine wrong guesses: the right token still opens.
    EXPECT_EQ(session.Check(Token, "", true, "guesser", start + 9s), Access::Claimed);
    // The guesses at 0 to 8 s were nine. This one completes the ten and is itself still answered
    // NotFound; the refusal begins with the next request, even though that one carries the right
    // token and cookie.
    EXPECT_EQ(session.Check(wrong, "", true, "guesser", start + 10s), Access::NotFound);  // the tenth
    EXPECT_EQ(session.Check(Token, Cookie, false, "guesser", start + 11s), Access::RateLimited);
    // Same token and cookie from another address: the refusal belongs to the address and leaves
    // the session open.
    EXPECT_EQ(session.Check(Token, Cookie, false, "neighbour", start + 11s), Access::Allowed);
    // The minute runs from the tenth guess at 10 s, so 69 s is inside it and 71 s is past it. By
    // 69 s the first nine guesses are over a minute old, so a mere count of recent guesses would
    // already have let this through.
    EXPECT_EQ(session.Check(Token, Cookie, false, "guesser", start + 69s), Access::RateLimited);
    EXPECT_EQ(session.Check(Token, Cookie, false, "guesser", start + 71s), Access::Allowed);
    // Wrong tokens spread over more than a minute never add up to ten.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(session.Check(wrong, "", true, "slow", start + 72s + i * 7s), Access::NotFound) << i;
}

struct ReadCase {
    const char* What;
    std::string Bytes;
    HttpRequestReader::State Expected;
    // Compared only when Expected is Failed; the other rows carry 0.
    int Status;  // for Failed
};

// Each case goes in as one piece. The reader must decide as early as it can: 4097 is refused from
// the declared length with no body byte received, and 9000 header bytes are refused although the
// blank line that ends the headers never came. Otherwise a client could make it buffer without
// end. Two differing lengths are refused because the end of the body would be ambiguous. The last
// case gives its size, 15, because the bytes include zeros, at which a string built from the bare
// literal would stop.
TEST(HttpRequestReader, LimitsAndMalformedRequests) {
    const ReadCase cases[] = {
        {"a GET", "GET /a/x HTTP/1.1\r\nHost: h\r\n\r\n", HttpRequestReader::State::Complete, 0},
        {"a POST with its body", "POST /p HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}",
         HttpRequestReader::State::Complete, 0},
        {"headers not yet ended", "GET / HTTP/1.1\r\nHost: h\r\n", HttpRequestReader::State::NeedMore, 0},
        {"a body not yet whole", "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\n{}",
         HttpRequestReader::State::NeedMore, 0},
        {"an over-long body", "POST /p HTTP/1.1\r\nContent-Length: 4097\r\n\r\n",
         HttpRequestReader::State::Failed, 413},
        {"over-long headers", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'y'),
         HttpRequestReader::State::Failed, 431},
        {"a POST without a length", "POST /p HTTP/1.1\r\nHost: h\r\n\r\n", HttpRequestReader::State::Failed,
         411},
        {"chunks", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", HttpRequestReader::State::Failed,
         501},
        {"two lengths", "POST /p HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         HttpRequestReader::State::Failed, 400},
        {"a length that is no number", "POST /p HTTP/1.1\r\nContent-Length: 1x\r\n\r\n",
         HttpRequestReader::State::Failed, 400},
        {"a folded header", "GET / HTTP/1.1\r\nHost: h\r\n more\r\n\r\n", HttpRequestReader::State::Failed,
         400},
        {"a blank before the colon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", HttpRequestReader::State::Failed,
         400},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\n", HttpRequestReader::State::Failed, 400},
        {"an unknown version", "GET / HTTP/3.0\r\n\r\n", HttpRequestReader::State::Failed, 505},
        {"bytes after the body", "POST /p HTTP/1.1\r\nContent-Length: 1\r\n\r\nab",
         HttpRequestReader::State::Failed, 400},
        {"no request line", "\r\n\r\n", HttpRequestReader::State::Failed, 400},
        {"a TLS hello", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15),
         HttpRequestReader::State::Failed, 400},
    };
    for (const ReadCase& c : cases) {
        // A new reader for each case, as a finished or failed one keeps its state.
        HttpRequestReader reader;
        EXPECT_EQ(reader.Feed(c.Bytes), c.Expected) << c.What;
        if (c.Expected == HttpRequestReader::State::Failed) {
            EXPECT_EQ(reader.FailureStatus(), c.Status) << c.What;
        }
    }
}

// The network may split a request anywhere, so every possible split is tried at once. The body is
// 13 bytes and deliberately not whole JSON: the reader counts bytes up to Content-Length and
// leaves their meaning to others.
TEST(HttpRequestReader, ReadsARequestThatArrivesByteByByte) {
    const std::string bytes =
        "POST /a/t/answer?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8443\r\nCONTENT-TYPE:  application/json \r\n"
        "Content-Length: 13\r\n\r\n{\"position\":1";
    HttpRequestReader reader;
    // Stops one short of the end, so that the last byte alone must turn NeedMore into Complete.
    // The assertion ends the test at the first wrong state, since later bytes would then prove
    // nothing.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        ASSERT_EQ(reader.Feed(bytes.substr(i, 1)), HttpRequestReader::State::NeedMore) << i;
    ASSERT_EQ(reader.Feed(bytes.substr(bytes.size() - 1)), HttpRequestReader::State::Complete);
    const HttpRequest& request = reader.Request();
    EXPECT_EQ(request.Method, "POST");
    // The query, ?x=1, is not part of the path.
    EXPECT_EQ(request.Path(), "/a/t/answer");
    // Sent as CONTENT-TYPE with two blanks before the value and one after: names are found
    // whatever their case, and the blanks around a value are dropped.
    EXPECT_EQ(request.Header("content-type").value_or(""), "application/json");
    // The value has a colon of its own, so the line must be split at the first colon only.
    EXPECT_EQ(request.Header("host").value_or(""), "127.0.0.1:8443");
    EXPECT_EQ(request.Body, "{\"position\":1");
}

}  // namespace

namespace {

struct SettingsCase {
    const char* What;
    std::string Section;
    bool Throws;
    // The key the message must name; empty where nothing is thrown.
    std::string Named;  // in the message
};

TEST(TabletSettings, DefaultsValuesAndUnusableValues) {
    const std::filesystem::path ini = std::filesystem::temp_directory_path() / "kesto-tablet-settings.INI";
    // A file that does not exist is no error and gives the defaults.
    const TabletSettings defaults = ReadTabletSettings((ini.parent_path() / "no-such.INI").string());
    EXPECT_EQ(defaults.ListenAddress, "");
    EXPECT_EQ(defaults.ListenPort, 8443);
    EXPECT_EQ(defaults.IdleMinutes, 15);
    EXPECT_TRUE(defaults.ShowFirstName);
    EXPECT_EQ(defaults.CertificateFile, "");

    // The temporary stream closes at the end of this statement, so the file is whole before it is
    // read. The section is written [tablet] here and [Tablet] in the cases below, and Listen has
    // blanks around its equals sign; both forms must be accepted.
    std::ofstream(ini)
        << "[tablet]\nListen = 127.0.0.1:9443\nHost=tablet.clinic\nIdleMinutes=5\nShowFirstName=0\n"
           "CertificateFile=c.pem\nKeyFile=k.pem\n";
    const TabletSettings set = ReadTabletSettings(ini.string());
    EXPECT_EQ(set.ListenAddress, "127.0.0.1");
    EXPECT_EQ(set.ListenPort, 9443);
    EXPECT_EQ(set.Host, "tablet.clinic");
    EXPECT_EQ(TabletHost(set), "tablet.clinic");
    EXPECT_EQ(set.IdleMinutes, 5);
    EXPECT_FALSE(set.ShowFirstName);
    EXPECT_EQ(set.KeyFile, "k.pem");

    // Each row is the whole content of the section. In the last one the brackets keep the colons
    // of the address apart from the one before the port.
    const SettingsCase cases[] = {
        {"a port that is no number", "Listen=127.0.0.1:http", true, "Listen"},
        {"no port", "Listen=127.0.0.1", true, "Listen"},
        {"a name where an address belongs", "Listen=clinic:8443", true, "Listen"},
        {"no idle minutes", "IdleMinutes=0", true, "IdleMinutes"},
        {"a yes that is not one", "ShowFirstName=maybe", true, "ShowFirstName"},
        {"a certificate without its key", "CertificateFile=c.pem", true, "KeyFile"},
        {"every address, IPv6", "Listen=[::]:8443", false, ""},
    };
    for (const SettingsCase& c : cases) {
        // Opening the file anew empties it, so nothing is left of the case before.
        std::ofstream(ini) << "[Tablet]\n" << c.Section << "\n";
        try {
            ReadTabletSettings(ini.string());
            // Reached only when the settings were accepted, so a refusal that failed to come shows
            // here and an unexpected one in the handler.
            EXPECT_FALSE(c.Throws) << c.What;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(c.Throws) << c.What << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
            // The message has to name the file as well as the key, so that whoever reads it knows
            // what to correct.
            EXPECT_NE(std::string(e.what()).find(ini.string()), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove(ini);
}

}  // namespace
