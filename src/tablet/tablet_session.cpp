// The tablet session's rules: one browser, one subject, until it ends; guessing addresses refused.
#include "tablet/tablet_session.h"

#include <QRandomGenerator>

// Decides what a tablet request may do and keeps the state behind that decision. Check takes its
// tests in a fixed order: the address's refusal, the session's end and token, then the cookie, and
// a request that fails one never reaches the next. A passed check renews the activity time that
// Ended measures against the idle limit, while a failed token goes to CountWrongToken, whose tally
// IsRateLimited reads on the next request.
std::string NewSecret() {
    // QRandomGenerator::system() reads the operating system's secure source (getrandom, BCryptGenRandom).
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    static const char hex[] = "0123456789abcdef";
    std::string text;
    // Eight digits a word, highest first, with leading zeros kept: 0x1F gives "0000001f", so the
    // length stays 32.
    for (const quint32 word : words)
        for (int shift = 28; shift >= 0; shift -= 4) text += hex[(word >> shift) & 0xF];
    return text;
}

bool SecretsEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // Differences are gathered by OR instead of returning at the first one, which would make the
    // time depend on its place.
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

TabletSession::TabletSession(std::string token, std::string cookie, std::chrono::milliseconds idleLimit,
                             TabletClock::time_point now)
    : token_(std::move(token)), cookie_(std::move(cookie)), idleLimit_(idleLimit), lastActivity_(now) {}

bool TabletSession::Ended(TabletClock::time_point now) {
    // The end is latched here, at the first call after the limit has passed; idling for exactly
    // the limit still counts as open.
    if (!ended_ && now - lastActivity_ > idleLimit_) ended_ = true;
    return ended_;
}

TabletSession::Access TabletSession::Check(std::string_view token, std::string_view cookie, bool mayClaim,
                                           const std::string& address, TabletClock::time_point now) {
    // Comes before the token test, so a refused address gets this answer even with the right
    // token, and its request is not counted.
    if (IsRateLimited(address, now)) return Access::RateLimited;
    if (Ended(now) || !SecretsEqual(token, token_)) {
        CountWrongToken(address, now);
        return Access::NotFound;
    }
    if (claimed_) {
        if (cookie.empty() || !SecretsEqual(cookie, cookie_)) return Access::Refused;
        lastActivity_ = now;
        return Access::Allowed;
    }
    if (!mayClaim) return Access::Refused;
    claimed_ = true;
    lastActivity_ = now;
    return Access::Claimed;
}

bool TabletSession::IsRateLimited(const std::string& address, TabletClock::time_point now) {
    const auto found = guesses_.find(address);
    return found != guesses_.end() && now < found->second.RefusedUntil;
}

void TabletSession::CountWrongToken(const std::string& address, TabletClock::time_point now) {
    // Many addresses (a network that hands out new ones): forget those with nothing in force.
    if (guesses_.size() >= MaxAddressesKept) {
        std::erase_if(guesses_, [&](const auto& entry) {
            const Guesses& g = entry.second;
            return now >= g.RefusedUntil && (g.Wrong.empty() || now - g.Wrong.back() >= GuessWindow);
        });
    }
    Guesses& guesses = guesses_[address];
    while (!guesses.Wrong.empty() && now - guesses.Wrong.front() >= GuessWindow) guesses.Wrong.pop_front();
    guesses.Wrong.push_back(now);
    // The tenth wrong token inside one minute starts a one-minute refusal. The list is cleared
    // with it, so counting starts from nothing afterwards.
    if (static_cast<int>(guesses.Wrong.size()) >= WrongTokensAllowed) {
        guesses.RefusedUntil = now + GuessWindow;
        guesses.Wrong.clear();
    }
}
