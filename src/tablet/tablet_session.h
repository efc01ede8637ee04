// One tablet session: its secret address and cookie, which browser holds it, when it ends, and the
// addresses refused for guessing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

using TabletClock = std::chrono::steady_clock;

// 128 bits from the system's secure random source, as 32 lower-case hex digits.
std::string NewSecret();
// Equal texts, compared in a time that does not depend on where they differ.
bool SecretsEqual(std::string_view a, std::string_view b);

class TabletSession {
  public:
    // What a request may do.
    enum class Access {
        Allowed,     // the browser holding the session
        Claimed,     // the first browser: it gets the cookie now
        NotFound,    // a wrong token, or a session that ended: as any unknown path
        Refused,     // another browser, or a request without the session's cookie
        RateLimited  // too many wrong tokens from this address lately
    };

    // token and cookie: NewSecret(), or given by a test.
    TabletSession(std::string token, std::string cookie, std::chrono::milliseconds idleLimit,
                  TabletClock::time_point now);

    // The access of a request for `token` with the session cookie `cookie` (empty: none) from
    // `address`, at `now`. mayClaim: the request may take an unclaimed session (the page itself, never
    // an answer). Counts a wrong token against the address; only the session's own browser
    // (Allowed, Claimed) counts as activity that keeps it open.
    Access Check(std::string_view token, std::string_view cookie, bool mayClaim, const std::string& address,
                 TabletClock::time_point now);

    // The session ends: the patient finished, the clinician ended it, or it was idle too long.
    void End() { ended_ = true; }
    bool Ended(TabletClock::time_point now);
    bool IsClaimed() const { return claimed_; }
    TabletClock::time_point LastActivity() const { return lastActivity_; }

    const std::string& Token() const { return token_; }
    const std::string& Cookie() const { return cookie_; }

    static constexpr int WrongTokensAllowed = 10;
    static constexpr std::chrono::minutes GuessWindow{1};
    static constexpr std::size_t MaxAddressesKept = 1024;

  private:
    bool IsRateLimited(const std::string& address, TabletClock::time_point now);
    void CountWrongToken(const std::string& address, TabletClock::time_point now);

    std::string token_;
    std::string cookie_;
    std::chrono::milliseconds idleLimit_;
    TabletClock::time_point lastActivity_;
    bool claimed_ = false;
    bool ended_ = false;
    struct Guesses {
        std::deque<TabletClock::time_point> Wrong;  // within the last window
        TabletClock::time_point RefusedUntil{};
    };
    std::map<std::string, Guesses> guesses_;
};
