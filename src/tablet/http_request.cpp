// Reads one HTTP/1.1 request: request line, headers and a body of a declared length, nothing larger
// than the limits.
#include "tablet/http_request.h"

#include <algorithm>
#include <charconv>

namespace {

// Collects the bytes of a connection in one buffer until the blank line that ends the headers,
// parses that head once, then waits until the buffer holds exactly the declared body. Feed drives
// this and ParseHead sets the body length it waits for. Every refusal goes through Fail, which
// records the HTTP status to answer with. Complete and Failed are final: later calls to Feed add
// nothing and return the same state.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The characters HTTP allows in a token. Blank, colon and control characters are not among them,
// so a header written "Host : x" is refused.
bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsTokenText(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

}  // namespace

// Compares exactly, which works because ParseHead stores names in lower case; a name passed with
// capitals finds nothing.
std::optional<std::string> HttpRequest::Header(std::string_view lowerName) const {
    for (const auto& [name, value] : Headers)
        if (name == lowerName) return value;
    return std::nullopt;
}

std::string HttpRequest::Path() const {
    return Target.substr(0, Target.find('?'));
}

// Returns the new state so that callers can leave with it at once. ParseHead's views point into
// the buffer cleared here, so nothing may read them after this call.
HttpRequestReader::State HttpRequestReader::Fail(int status) {
    failure_ = status;
    buffer_.clear();
    return state_ = State::Failed;
}

HttpRequestReader::State HttpRequestReader::Feed(std::string_view bytes) {
    if (state_ != State::NeedMore) return state_;
    buffer_.append(bytes);
    if (!headDone_) {
        const std::size_t end = buffer_.find("\r\n\r\n");
        // The end of the head may still be on its way, even split between two pieces, so the whole
        // buffer is searched again each time.
        if (end == std::string::npos) {
            if (buffer_.size() > limits_.MaxHeaderBytes) return Fail(431);
            return state_;
        }
        if (end + 4 > limits_.MaxHeaderBytes) return Fail(431);
        if (ParseHead(std::string_view(buffer_).substr(0, end)) == State::Failed) return state_;
        buffer_.erase(0, end + 4);
        headDone_ = true;
    }
    // With Content-Length 5, "ab" keeps waiting, "ab" then "cde" completes, and "ab" then "cdef"
    // makes 6 bytes and fails. Without a declared length the body is 0 bytes and the request
    // completes with its head.
    if (buffer_.size() > bodyLength_) return Fail(400);  // bytes beyond the body: no pipelining here
    if (buffer_.size() < bodyLength_) return state_;
    request_.Body = std::move(buffer_);
    buffer_.clear();
    return state_ = State::Complete;
}

HttpRequestReader::State HttpRequestReader::ParseHead(std::string_view head) {
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving "GET", "/a" and "HTTP/1.1". A
    // further space ends up in the version, which then matches nothing.
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t secondSpace =
        firstSpace == std::string_view::npos ? firstSpace : requestLine.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) return Fail(400);
    const std::string_view method = requestLine.substr(0, firstSpace);
    const std::string_view target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = requestLine.substr(secondSpace + 1);
    if (!IsTokenText(method) || target.empty() || target.front() != '/') return Fail(400);
    if (target.find_first_of(" \t") != std::string_view::npos) return Fail(400);
    // "HTTP/2.0" gets 505, while text that does not start with "HTTP/" is simply malformed and
    // gets 400.
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Fail(version.substr(0, 5) == "HTTP/" ? 505 : 400);
    request_.Method = std::string(method);
    request_.Target = std::string(target);

    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        const std::size_t colon = line.find(':');
        // No folded lines, no blanks before the colon: both are ways to smuggle a header past a check.
        if (colon == std::string_view::npos || !IsTokenText(line.substr(0, colon))) return Fail(400);
        const std::string_view value = Trimmed(line.substr(colon + 1));
        // Lines are split at CR LF pairs only, so a lone CR or LF could still sit inside a value.
        if (value.find_first_of("\r\n") != std::string_view::npos) return Fail(400);
        request_.Headers.emplace_back(Lower(line.substr(0, colon)), std::string(value));
    }

    if (request_.Header("transfer-encoding")) return Fail(501);  // our own page never sends chunks
    std::size_t lengths = 0;
    for (const auto& [name, value] : request_.Headers) {
        if (name != "content-length") continue;
        // A repeated length is refused even when both values agree, so the body has one undisputed
        // end.
        if (++lengths > 1) return Fail(400);
        std::size_t length = 0;
        const auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // The whole value must be digits: "", "+5", "5 5" and a number too large for size_t all
        // give 400.
        if (error != std::errc() || ptr != value.data() + value.size()) return Fail(400);
        if (length > limits_.MaxBodyBytes) return Fail(413);
        bodyLength_ = length;
    }
    if (request_.Method == "POST" && lengths == 0) return Fail(411);
    return state_;
}
