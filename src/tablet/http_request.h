// One HTTP/1.1 request read from a connection piece by piece, within fixed size limits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HttpRequest {
    std::string Method;                                        // "GET", "POST"
    std::string Target;                                        // the path as sent, query included
    std::vector<std::pair<std::string, std::string>> Headers;  // names in lower case, values trimmed
    std::string Body;

    // The first header of that (lower-case) name, or nothing.
    std::optional<std::string> Header(std::string_view lowerName) const;
    // The path without its query ("/a/x?y" gives "/a/x").
    std::string Path() const;
};

struct HttpLimits {
    std::size_t MaxHeaderBytes = 8 * 1024;  // request line and headers
    std::size_t MaxBodyBytes = 4 * 1024;    // answers are a few dozen bytes
};

// Feeds bytes as they arrive; says when a whole request is there or why it cannot be served.
class HttpRequestReader {
  public:
    enum class State { NeedMore, Complete, Failed };

    explicit HttpRequestReader(HttpLimits limits = {}) : limits_(limits) {}

    State Feed(std::string_view bytes);
    State Current() const { return state_; }
    // When Complete: the request.
    const HttpRequest& Request() const { return request_; }
    // When Failed: the status to answer with (400, 411, 413, 431, 501, 505).
    int FailureStatus() const { return failure_; }

  private:
    State Fail(int status);
    State ParseHead(std::string_view head);

    HttpLimits limits_;
    std::string buffer_;
    State state_ = State::NeedMore;
    bool headDone_ = false;
    std::size_t bodyLength_ = 0;
    HttpRequest request_;
    int failure_ = 0;
};
