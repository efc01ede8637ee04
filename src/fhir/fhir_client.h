// A FHIR server over HTTP(S): JSON requests with the bearer token, TLS always verified, bounded retries.
#pragma once

#include "fhir/fhir_connection.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>

// A request that failed; the text says what happened in words for a clinic's user and never holds the
// token. Status is the HTTP status when the server answered (0 when it did not); Outcome the text of
// the OperationOutcome it sent, when it sent one.
class FhirError : public std::runtime_error {
  public:
    FhirError(const std::string& text, long status = 0, std::string outcome = {})
        : std::runtime_error(text), Status(status), Outcome(std::move(outcome)) {}
    long Status;
    std::string Outcome;
};

struct RetryPolicy {
    int Attempts = 4;          // tries of one request in all, when the server answers 429 or 503
    int MaxWaitSeconds = 60;   // a Retry-After longer than this is not waited for
    int FirstWaitSeconds = 1;  // without Retry-After: 1, 2, 4 ... seconds
};

inline constexpr int DefaultMaxResultPages = 1000;
// Answers larger than this are refused rather than held in memory.
inline constexpr std::size_t MaxAnswerBytes = 256u * 1024u * 1024u;

class FhirClient {
  public:
    // Throws FhirError when the connection has no ServerUrl.
    explicit FhirClient(FhirConnection connection, RetryPolicy retries = {});

    const std::string& ServerUrl() const { return connection_.ServerUrl; }

    // GET of a path below the server's base URL ("QuestionnaireResponse?status=completed") or of an
    // absolute URL on that server (a page's next link); the answer's JSON, which must be a FHIR
    // resource. Throws FhirError.
    nlohmann::json Get(const std::string& pathOrUrl) const;
    // POST of a JSON body to a path below the base ("" for a transaction or batch bundle).
    nlohmann::json Post(const std::string& path, const std::string& body) const;

    // Reads a search's result pages, following each Bundle's "next" link, handing each page to onPage;
    // throws FhirError when more than maxPages pages come, or a next link leaves the server.
    void Search(const std::string& path, const std::function<void(const nlohmann::json&)>& onPage,
                int maxPages = DefaultMaxResultPages) const;

    // The absolute URL of a path below the base.
    std::string UrlOf(const std::string& pathOrUrl) const;

  private:
    nlohmann::json Request(const std::string& method, const std::string& url, const std::string* body) const;
    FhirConnection connection_;
    RetryPolicy retries_;
};

// One value for a URL's query, percent-encoded (RFC 3986 unreserved characters stay); with
// fhirEscapes, FHIR's search escapes for '\', '|', ',' and '$' are applied first.
std::string QueryValue(std::string_view text, bool fhirEscapes = false);

// The texts of an OperationOutcome's issues ("error: ..."), joined with "; "; empty when it is none.
std::string OperationOutcomeText(const nlohmann::json& resource);
