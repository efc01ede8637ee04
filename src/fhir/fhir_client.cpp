// The FHIR client over libcurl: one easy handle a request, peer and host always verified.
#include "fhir/fhir_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

using Json = nlohmann::json;

namespace {

// Sends JSON requests to one FHIR server through libcurl and turns each failure it detects into a
// FhirError with a readable text. Get and Post build the address with UrlOf and hand it to
// Request, which checks the address, runs the transfer, waits and retries when the server is busy,
// and returns only parsed FHIR resources. OnBody and OnHeader fill an Answer that belongs to a
// single attempt. Search calls Get page by page, so its next links pass the same address check.
// The constructor calls InitialiseCurl, so libcurl's global set-up runs once per process and
// before a client makes its first handle.
void InitialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one attempt collects. The callbacks reach it through a raw pointer, so it must stay alive
// until the transfer has ended.
struct Answer {
    long Status = 0;
    std::string Body;
    std::string RetryAfter;
    bool TooLarge = false;
};

// Called by libcurl for each piece of the body, possibly many times for one answer; the data is
// not null-terminated.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so Body never grows beyond MaxAnswerBytes. The flag tells Request
    // why the transfer broke off, since libcurl itself only reports a write error.
    if (answer->Body.size() + n > MaxAnswerBytes) {
        answer->TooLarge = true;
        return 0;  // ends the transfer
    }
    answer->Body.append(data, n);
    return n;
}

// Called by libcurl once per header line, the status line included. It must return the full size
// even for lines it ignores, because another count aborts the transfer. If the header comes twice,
// the last one wins.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    const std::string line(data, size * count);
    constexpr std::string_view name = "retry-after:";
    if (line.size() > name.size()) {
        bool match = true;
        // Header names are case-insensitive, so the line is lowered while name is already in lower
        // case.
        for (std::size_t i = 0; i < name.size() && match; ++i)
            match = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == name[i];
        if (match) {
            std::string value = line.substr(name.size());
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
            // The line still carries its CR LF, which would keep RetryAfterSeconds from reading
            // "120" as a whole number.
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
                value.pop_back();
            answer->RetryAfter = value;
        }
    }
    return size * count;
}

// Seconds to wait that a Retry-After asks for (delta seconds or an HTTP date), or -1 when it names none.
long RetryAfterSeconds(const std::string& value) {
    // The -1 makes Request fall back to its own growing waits.
    if (value.empty()) return -1;
    long seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The number must use up the whole text: "120" gives 120 seconds, while a date stops at its
    // first letter and goes on to curl_getdate.
    if (ec == std::errc() && end == value.data() + value.size()) return std::max(0L, seconds);
    const std::time_t when = curl_getdate(value.c_str(), nullptr);
    if (when < 0) return -1;
    // A date already past gives 0, a retry at once.
    return std::max<long>(0, static_cast<long>(when - std::time(nullptr)));
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
// Frees the whole list from its head, so one owner of the head is enough.
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The order of the tests matters: reading an absent key of a const JSON object with [] is
// undefined, so contains comes first. Callers may read resourceType as a string once this holds.
bool IsFhirResource(const Json& json) {
    return json.is_object() && json.contains("resourceType") && json["resourceType"].is_string();
}

bool IsHttps(const std::string& url) {
    return url.size() >= 8 && (url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0);
}

// Whether an http URL names this machine: 127.x.x.x, [::1] or localhost.
bool IsLoopback(const std::string& url) {
    const std::size_t start = url.find("://") + 3;
    std::size_t end = url.find_first_of(":/", start);
    if (url.compare(start, 1, "[") == 0) end = url.find(']', start) + 1;
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The 127. prefix counts only for a host of digits and dots, so 127.example.org is not taken
    // for this machine.
    const bool numeric = host.find_first_not_of("0123456789.") == std::string::npos;
    return host == "localhost" || host == "[::1]" || (numeric && host.rfind("127.", 0) == 0);
}

}  // namespace

// Works byte by byte, so a UTF-8 character becomes one escape per byte. With fhirEscapes "a|b"
// gives a%5C%7Cb, where %5C is the encoded backslash; without it, a%7Cb.
std::string QueryValue(std::string_view text, bool fhirEscapes) {
    std::string out;
    for (const char ch : text) {
        // Unsigned, because a negative char would print as more than two hex digits and be cut
        // short in the four-byte buffer.
        const auto b = static_cast<unsigned char>(ch);
        if (fhirEscapes && (ch == '\\' || ch == '|' || ch == ',' || ch == '$')) out += "%5C";
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                           ch == '-' || ch == '.' || ch == '_' || ch == '~';
        if (plain) {
            out += ch;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            out += escaped;
        }
    }
    return out;
}

// Gives an empty text for another kind of resource or one without an issue array. Issues without a
// usable text are skipped, so two good ones read "error: A; warning: B".
std::string OperationOutcomeText(const Json& resource) {
    if (!IsFhirResource(resource) || resource["resourceType"] != "OperationOutcome") return {};
    std::string text;
    const auto issues = resource.find("issue");
    if (issues == resource.end() || !issues->is_array()) return text;
    for (const Json& issue : *issues) {
        if (!issue.is_object()) continue;
        std::string part;
        if (const auto d = issue.find("diagnostics"); d != issue.end() && d->is_string())
            part = d->get<std::string>();
        // The coded details are only a fallback, used when diagnostics is missing, not a string or
        // empty.
        if (const auto details = issue.find("details"); part.empty() && details != issue.end() &&
                                                        details->is_object() && details->contains("text") &&
                                                        (*details)["text"].is_string())
            part = (*details)["text"].get<std::string>();
        if (part.empty()) continue;
        if (const auto s = issue.find("severity"); s != issue.end() && s->is_string())
            part = s->get<std::string>() + ": " + part;
        if (!text.empty()) text += "; ";
        text += part;
    }
    return text;
}

FhirClient::FhirClient(FhirConnection connection, RetryPolicy retries)
    : connection_(std::move(connection)), retries_(retries) {
    if (connection_.ServerUrl.empty())
        throw FhirError("no FHIR server is set: give --server URL or set ServerUrl in the section [Fhir]");
    // Over plain HTTP anyone on the way could read the token; only this machine's own address is spared.
    if (!connection_.Token.empty() && !IsHttps(connection_.ServerUrl) && !IsLoopback(connection_.ServerUrl))
        throw FhirError(
            "the FHIR server at " + connection_.ServerUrl +
            " is reached over plain HTTP, which would show the token to anyone on the way; use https");
    // Must come before the first curl_easy_init, and so before a request can be made.
    InitialiseCurl();
}

// An absolute URL passes unchanged, which lets Search hand over next links as they come; Request
// then decides whether the address is acceptable. An empty path gives the base itself, where
// bundles are posted.
std::string FhirClient::UrlOf(const std::string& pathOrUrl) const {
    if (pathOrUrl.rfind("http://", 0) == 0 || pathOrUrl.rfind("https://", 0) == 0) return pathOrUrl;
    if (pathOrUrl.empty()) return connection_.ServerUrl;
    return connection_.ServerUrl + "/" + pathOrUrl;
}

Json FhirClient::Get(const std::string& pathOrUrl) const {
    return Request("GET", UrlOf(pathOrUrl), nullptr);
}

Json FhirClient::Post(const std::string& path, const std::string& body) const {
    return Request("POST", UrlOf(path), &body);
}

// A non-null body is what makes this a POST; method only serves the error texts. It returns a JSON
// object whose resourceType is a string, and otherwise throws.
Json FhirClient::Request(const std::string& method, const std::string& url, const std::string* body) const {
    const std::string& server = connection_.ServerUrl;
    // The token goes only to the server the settings name, never to a URL an answer handed us.
    if (url != server && url.rfind(server + "/", 0) != 0 && url.rfind(server + "?", 0) != 0)
        throw FhirError("the FHIR server at " + server + " pointed to another address (" + url +
                        "); it is not followed");
    // A policy of zero or fewer attempts still sends the request once.
    const int attempts = std::max(1, retries_.Attempts);
    // Only a 429 or 503 with a short enough wait comes round again; other outcomes return or
    // throw. Each round has a fresh handle, header list and Answer, so nothing of a refused answer
    // leaks into the next.
    for (int attempt = 1;; ++attempt) {
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) throw FhirError("cannot start an HTTP request");
        CURL* c = curl.get();
        Answer answer;
        char error[CURL_ERROR_SIZE] = {};
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        // Appending to a list returns its existing head, so the pointer is released before reset;
        // otherwise reset would free the list it is about to keep. When appending fails, headers
        // still owns the old list and frees it.
        auto addHeader = [&headers](const std::string& h) {
            curl_slist* next = curl_slist_append(headers.get(), h.c_str());
            if (next == nullptr) throw FhirError("cannot start an HTTP request");
            static_cast<void>(headers.release());
            headers.reset(next);
        };
        addHeader("Accept: application/fhir+json");
        addHeader("Expect:");  // no 100-continue round trip before a body
        if (!connection_.Token.empty()) addHeader("Authorization: Bearer " + connection_.Token);
        if (body != nullptr) addHeader("Content-Type: application/fhir+json");
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect is not followed, so a 302 arrives as an ordinary status and ends in the error
        // for answers outside 200 to 299.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!connection_.CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, connection_.CaFile.c_str());
        // Keeps libcurl from using signals for its timeouts, which would not suit a program with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // Limits the whole transfer, not just the wait for the first byte, and starts anew with
        // each attempt.
        curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(connection_.TimeoutSeconds));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connection_.TimeoutSeconds));
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &answer);
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
        if (body != nullptr) {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // libcurl does not copy these bytes, so the caller's string must live until the
            // transfer ends. The size is given apart, so a null byte would not cut the body short.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        }
        const CURLcode code = curl_easy_perform(c);
        // The buffer starts out empty, so an empty one means libcurl left no detail and its
        // general text for the code is used.
        const std::string reason = error[0] != '\0' ? std::string(error) : curl_easy_strerror(code);
        // Comes before the switch, since the aborted transfer also yields an error code and would
        // otherwise be reported as a general failure.
        if (answer.TooLarge)
            throw FhirError("the FHIR server at " + server + " sent an answer larger than " +
                            std::to_string(MaxAnswerBytes / (1024 * 1024)) + " MB");
        // Failures of the transfer itself are not retried; each throws with status 0.
        switch (code) {
            case CURLE_OK:
                break;
            case CURLE_OPERATION_TIMEDOUT:
                throw FhirError("the FHIR server at " + server + " did not answer within " +
                                std::to_string(connection_.TimeoutSeconds) + " seconds ([Fhir] Timeout)");
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_SSL_CACERT_BADFILE:
                throw FhirError("the FHIR server at " + server + " could not be verified (" + reason +
                                "); a clinic's own certificate authority is named in [Fhir] CaFile");
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_CONNECT:
                throw FhirError("cannot reach the FHIR server at " + server + " (" + reason + ")");
            default:
                throw FhirError("the request to the FHIR server at " + server + " failed (" + reason + ")");
        }
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.Status);
        const long status = answer.Status;
        // With 4 attempts there are at most 3 waits; the last busy answer goes on to the error
        // below.
        if ((status == 429 || status == 503) && attempt < attempts) {
            long wait = RetryAfterSeconds(answer.RetryAfter);
            // Doubles with each attempt: from a first wait of 1 second, attempts 1, 2 and 3 wait
            // 1, 2 and 4 seconds.
            if (wait < 0) wait = static_cast<long>(retries_.FirstWaitSeconds) << (attempt - 1);
            // A longer wait is not shortened but given up, and the busy error below reports the
            // tries made so far.
            if (wait <= retries_.MaxWaitSeconds) {
                std::this_thread::sleep_for(std::chrono::seconds(wait));
                continue;
            }
        }
        // Parsing without exceptions gives a discarded value for a malformed or empty body, so the
        // status can still be judged when an error comes with an HTML page.
        Json json = Json::parse(answer.Body, nullptr, false);
        const bool fhir = !json.is_discarded() && IsFhirResource(json);
        if (status == 401 || status == 403)
            throw FhirError(connection_.Token.empty()
                                ? "the FHIR server at " + server + " asks for a token (HTTP " +
                                      std::to_string(status) + "); set [Fhir] TokenFile or " +
                                      FhirTokenVariable
                                : "the FHIR server at " + server + " refused the token (HTTP " +
                                      std::to_string(status) + ")",
                            status);
        if (status == 429 || status == 503)
            throw FhirError("the FHIR server at " + server + " is busy (HTTP " + std::to_string(status) +
                                ") and was still after " + std::to_string(attempt) +
                                (attempt == 1 ? " try" : " tries") + "; try again later",
                            status);
        if (status < 200 || status > 299) {
            // The server's own explanation goes into the message and, apart from it, into Outcome.
            const std::string outcome = fhir ? OperationOutcomeText(json) : std::string();
            throw FhirError("the FHIR server at " + server + " answered " + method + " with HTTP " +
                                std::to_string(status) + (outcome.empty() ? "" : ": " + outcome),
                            status, outcome);
        }
        // Even a success must carry a resource, so a 204 with an empty body ends here.
        if (!fhir)
            throw FhirError("the FHIR server at " + server + " answered " + method +
                                " with something that is not FHIR JSON",
                            status);
        return json;
    }
}

// Pages reach onPage as they arrive, so when a later page fails the caller has already handled the
// earlier ones. An empty path makes no request.
void FhirClient::Search(const std::string& path, const std::function<void(const Json&)>& onPage,
                        int maxPages) const {
    std::string next = path;
    for (int page = 1; !next.empty(); ++page) {
        // Tested before the fetch: with maxPages 2, two pages are handed over and a link to a
        // third throws.
        if (page > maxPages)
            throw FhirError("the FHIR server at " + connection_.ServerUrl + " sent more than " +
                            std::to_string(maxPages) + " pages of results for one search; stopped");
        const Json bundle = Get(next);
        // Reading the key directly relies on Get returning only objects with a string
        // resourceType.
        if (bundle["resourceType"] != "Bundle")
            throw FhirError("the FHIR server at " + connection_.ServerUrl + " answered a search with a " +
                            bundle["resourceType"].get<std::string>() + ", not a Bundle");
        onPage(bundle);
        // Without this a last page that has no next link would be fetched again until the page
        // limit. If a page names several next links, the last one is taken.
        next.clear();
        if (const auto links = bundle.find("link"); links != bundle.end() && links->is_array())
            for (const Json& link : *links)
                if (link.is_object() && link.value("relation", "") == "next" && link.contains("url") &&
                    link["url"].is_string())
                    next = link["url"].get<std::string>();
        // A relative next link is below the base, as every other path here.
    }
}
