// TransferOptions.cpp: a request's transfer options handed to libcurl, each as curl's
// own tool hands it over.
#include "http/Transfer.h"
#include "model/Text.h"
#include "model/TransferValues.h"

#include <algorithm>
#include <new>

namespace sablewick {
namespace {

/// The stall limit when the command sets none: a transfer that moves less than one
/// byte a second for this long has stalled.
constexpr long stallSeconds = 60;

// Both start allowed, so a list edits this state rather than building one from nothing: "-http"
// alone leaves https, and "+https" alone changes nothing.
struct Protocols {
    bool http = true;
    bool https = true;
};

/// Applies curl's --proto syntax to `allowed`: comma-separated names (or "all"), each
/// after optional modifiers: "+" adds (the default), "-" removes, "=" allows only it.
/// Names other than http and https matter only as far as "=" goes.
void applyProtocolList(std::string_view list, Protocols& allowed) {
    // Items apply from left to right, each to what the ones before it left. "-all,https" first
    // clears both and then adds https, which leaves https alone; "=http,https" narrows to http and
    // then adds https, which leaves both.
    while (!list.empty()) {
        // Without a further comma, find gives npos and the minimum turns it into the rest of the
        // list. The same clamp on the prefix removed below then empties the list, which ends the
        // loop.
        const std::size_t comma = std::min(list.find(','), list.size());
        std::string_view item = text::trimWhitespace(list.substr(0, comma));
        list.remove_prefix(std::min(comma + 1, list.size()));
        char modifier = '+';
        // Of several modifiers the last one counts: "+-http" removes http. The item was trimmed
        // before this loop, so a space after a modifier stays in the name, which then matches
        // nothing.
        while (!item.empty() &&
               (item.front() == '+' || item.front() == '-' || item.front() == '=')) {
            modifier = item.front();
            item.remove_prefix(1);
        }
        const std::string name = text::asciiLowercased(item);
        const bool all = name == "all";
        // Assigns both flags at once, dropping whatever earlier items allowed. A name that is
        // neither of the two, as in "=ftp", leaves both false until a later item adds one.
        if (modifier == '=') {
            allowed = Protocols{all || name == "http", all || name == "https"};
            continue;
        }
        const bool on = modifier == '+';
        if (all || name == "http") {
            allowed.http = on;
        }
        if (all || name == "https") {
            allowed.https = on;
        }
    }
}

/// "file:password" of --cert: the file and the password after the first colon that no
/// backslash escapes ("\:" is a colon of the name).
std::pair<std::string, std::optional<std::string>> certificateAndPassword(std::string_view value) {
    // Builds the name one character at a time, so that escapes are undone on the way: "a\:b:pw"
    // gives the file "a:b" and the password "pw". The password is taken as it stands, with its
    // colons and backslashes. A trailing colon gives an empty password, which is not the same as
    // none. A backslash before any other character stays in the name.
    std::string file;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() &&
            (value[i + 1] == ':' || value[i + 1] == '\\')) {
            file.push_back(value[++i]);
        } else if (value[i] == ':') {
            return {file, std::string(value.substr(i + 1))};
        } else {
            file.push_back(value[i]);
        }
    }
    return {file, std::nullopt};
}

// The cap is the largest 32-bit long, as long has only 32 bits on some platforms and the cast of a
// larger double would be undefined. 1.5 seconds become 1500; a value that can't be read becomes 0,
// which makes libcurl use its own default for the connect timeout.
long milliseconds(std::string_view seconds) {
    return static_cast<long>(std::min(transferSeconds(seconds).value_or(0) * 1000.0, 2147483647.0));
}

// Sets options on the transfer's handle and leaves in the transfer what must outlive the call.
// libcurl copies the strings it is given but keeps only a pointer to a list, so the lists have to
// stay in the transfer while the handle may use them.
class Setter {
  public:
    explicit Setter(Transfer& transfer) : m_transfer(transfer), m_easy(transfer.easy.get()) {}

    // curl_easy_setopt is variadic and converts nothing: T must be exactly the type the option
    // reads, long or curl_off_t or a pointer. Hence the long(...) casts and the 1L of the callers;
    // a plain int would be read wrongly where long is wider.
    template <typename T>
    void set(CURLoption option, T value) {
        curl_easy_setopt(m_easy, option, value);
    }
    // A temporary will do for `value`, since libcurl has its own copy when the call returns. The
    // text ends at its first NUL.
    void text(CURLoption option, const std::string& value) {
        curl_easy_setopt(m_easy, option, value.c_str());
    }
    /// A list that lives as long as the transfer's hop.
    void list(CURLoption option, const std::vector<const std::string*>& lines) {
        curl_slist* built = nullptr;
        for (const std::string* line : lines) {
            // On failure curl_slist_append returns null and leaves the old list as it was, so
            // `built` is overwritten only after the check; otherwise the nodes made so far could
            // no longer be freed.
            curl_slist* grown = curl_slist_append(built, line->c_str());
            if (grown == nullptr) {
                curl_slist_free_all(built);
                throw std::bad_alloc();
            }
            built = grown;
        }
        m_transfer.optionLists.emplace_back(built);
        curl_easy_setopt(m_easy, option, built);
    }
    /// A string copied into the transfer, for values made here.
    const char* keep(std::string value) {
        // In a deque, adding at the end doesn't move the strings already there, so pointers
        // returned earlier stay valid until applyTransferOptions clears the texts.
        m_kept.push_back(std::move(value));
        return m_kept.back().c_str();
    }

  private:
    Transfer& m_transfer;
    CURL* m_easy;
    // Initialised from m_transfer, which therefore has to stay declared before it.
    std::deque<std::string>& m_kept = m_transfer.optionTexts;
};

}  // namespace

// Searches from the back, so the last of a repeated option wins, as it does where
// applyTransferOptions sets the same libcurl option twice. Null means the option is absent, while
// an option with an empty value gives a pointer to an empty string. The pointer leads into the
// request and holds only while its options don't change.
const std::string* transferOption(const PreparedRequest& request, std::string_view name) {
    const auto found =
        std::find_if(request.transferOptions.rbegin(), request.transferOptions.rend(),
                     [&](const TransferOption& o) { return o.option == name; });
    return found == request.transferOptions.rend() ? nullptr : &found->value;
}

// configure() leaves these fields out of the header list and applyTransferOptions hands them over
// as CURLOPT_COOKIE, so that libcurl joins them with the engine's cookies. Both ask this one
// function: if their answers differed, a cookie would be sent twice or not at all.
bool isEngineCookieField(const PreparedRequest& request, const HeaderField& field) {
    return sameFieldName(field.name, "Cookie") && transferOption(request, "--cookie") != nullptr;
}

// A limit that can't be read counts as one that wasn't given.
long redirectLimit(const PreparedRequest& request) {
    const std::string* limit = transferOption(request, "--max-redirs");
    return limit != nullptr ? transferCount(*limit).value_or(maxRedirects) : maxRedirects;
}

namespace {

// --proto-redir starts from its own fresh state and is then combined with --proto, so it can only
// narrow it: with "--proto =https", a "--proto-redir +http" still leaves redirects with https
// alone.
Protocols allowedProtocols(const PreparedRequest& request, bool redirect) {
    Protocols allowed;
    if (const std::string* list = transferOption(request, "--proto")) {
        applyProtocolList(*list, allowed);
    }
    if (redirect) {
        if (const std::string* list = transferOption(request, "--proto-redir")) {
            Protocols onRedirect;
            applyProtocolList(*list, onRedirect);
            allowed.http = allowed.http && onRedirect.http;
            allowed.https = allowed.https && onRedirect.https;
        }
    }
    return allowed;
}

}  // namespace

// Compares exactly, so `scheme` has to come in lower case; any scheme other than the two is
// refused.
bool protocolAllowed(const PreparedRequest& request, std::string_view scheme, bool redirect) {
    const Protocols allowed = allowedProtocols(request, redirect);
    return scheme == "http" ? allowed.http : scheme == "https" && allowed.https;
}

// configure() calls this last, and the order matters: the protocols, the connect-to routes and the
// authentication scheme set here replace the ones it set before. It runs again for later hops, and
// the hop decides whether redirect rules apply and whether the cookie engine is started.
void applyTransferOptions(Transfer& transfer) {
    Setter setter(transfer);
    const PreparedRequest& request = transfer.request;
    // Drops what the previous hop's options built. The handle must not be transferring at this
    // point, since libcurl reads the lists in place.
    transfer.optionLists.clear();
    transfer.optionTexts.clear();

    const Protocols allowed = allowedProtocols(request, transfer.redirects > 0);
    // libcurl takes an empty list as "every protocol": a list that allows neither names
    // one it doesn't know, so that the transfer is refused.
    setter.set(CURLOPT_PROTOCOLS_STR, allowed.http && allowed.https ? "http,https"
                                      : allowed.http                ? "http"
                                      : allowed.https               ? "https"
                                                                    : "none-allowed");

    long speedLimit = 1;
    long speedTime = stallSeconds;
    // The flags tell a given value from a default. Neither option: 1 byte a second over 60
    // seconds. Only a limit of 1000: 1000 over 30. Only a time of 10: 1 over 10.
    bool speedLimitSet = false;
    bool speedTimeSet = false;
    // These three are gathered first and set after the loop, because libcurl takes each as one
    // whole list and a second call would replace the first.
    std::vector<const std::string*> resolve;
    std::vector<const std::string*> connectTo;
    std::vector<const std::string*> proxyHeaders;
    long proxyAuth = 0;

    for (const TransferOption& option : request.transferOptions) {
        const std::string_view name = option.option;
        const std::string& value = option.value;
        if (name == "--http1.0") {
            setter.set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        } else if (name == "--http1.1") {
            setter.set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        } else if (name == "--http2") {
            setter.set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2_0));
        } else if (name == "--http2-prior-knowledge") {
            setter.set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE));
        } else if (name == "--tr-encoding") {
            setter.set(CURLOPT_TRANSFER_ENCODING, 1L);
        } else if (name == "--path-as-is") {
            setter.set(CURLOPT_PATH_AS_IS, 1L);
        } else if (name == "--request-target") {
            setter.text(CURLOPT_REQUEST_TARGET, value);
        } else if (name == "--range" && !request.multipart) {
            // (curl's form goes without one: libcurl asks a range of a GET or HEAD, and
            // writes Content-Range for another body, but never for a form.)
            // curl takes a lone start ("-r 500") as the range from there to the end.
            const bool digitsOnly =
                !value.empty() && std::all_of(value.begin(), value.end(),
                                              [](char c) { return c >= '0' && c <= '9'; });
            // "500" becomes "500-", while "0-99" and "-500" hold a dash and go unchanged.
            setter.set(CURLOPT_RANGE, digitsOnly ? setter.keep(value + "-") : value.c_str());
        } else if (name == "--ipv4") {
            setter.set(CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
        } else if (name == "--ipv6") {
            setter.set(CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V6));
        } else if (name == "--resolve") {
            resolve.push_back(&value);
        } else if (name == "--connect-to") {
            connectTo.push_back(&value);
        } else if (name == "--unix-socket") {
            setter.text(CURLOPT_UNIX_SOCKET_PATH, value);
        } else if (name == "--abstract-unix-socket") {
            setter.text(CURLOPT_ABSTRACT_UNIX_SOCKET, value);
        } else if (name == "--interface") {
            setter.text(CURLOPT_INTERFACE, value);
        } else if (name == "--local-port") {
            // A value that can't be read sets neither option, which leaves the choice of port to
            // the system.
            if (const std::optional<PortRange> range = localPortRange(value)) {
                setter.set(CURLOPT_LOCALPORT, range->first);
                setter.set(CURLOPT_LOCALPORTRANGE, range->count);
            }
        } else if (name == "--proxy" || name.starts_with("--socks") || name == "--proxy1.0") {
            // The type is set along with every address, so a --proxy after a --socks5 doesn't
            // inherit the SOCKS type.
            setter.text(CURLOPT_PROXY, value);
            const long type = name == "--socks4"            ? long(CURLPROXY_SOCKS4)
                              : name == "--socks4a"         ? long(CURLPROXY_SOCKS4A)
                              : name == "--socks5"          ? long(CURLPROXY_SOCKS5)
                              : name == "--socks5-hostname" ? long(CURLPROXY_SOCKS5_HOSTNAME)
                              : name == "--proxy1.0"        ? long(CURLPROXY_HTTP_1_0)
                                                            : long(CURLPROXY_HTTP);
            setter.set(CURLOPT_PROXYTYPE, type);
        } else if (name == "--preproxy") {
            setter.text(CURLOPT_PRE_PROXY, value);
        } else if (name == "--proxy-user") {
            setter.text(CURLOPT_PROXYUSERPWD, value);
        } else if (name == "--proxy-header") {
            proxyHeaders.push_back(&value);
        } else if (name == "--noproxy") {
            setter.text(CURLOPT_NOPROXY, value);
        } else if (name == "--proxytunnel") {
            setter.set(CURLOPT_HTTPPROXYTUNNEL, 1L);
        } else if (name == "--proxy-insecure") {
            // Concerns the TLS connection to the proxy alone; the checks on the server depend on
            // allowInsecure in configure().
            setter.set(CURLOPT_PROXY_SSL_VERIFYPEER, 0L);
            setter.set(CURLOPT_PROXY_SSL_VERIFYHOST, 0L);
        } else if (name == "--proxy-basic") {
            // Assigned rather than combined: of several proxy schemes the last one named is used.
            proxyAuth = long(CURLAUTH_BASIC);
        } else if (name == "--proxy-digest") {
            proxyAuth = long(CURLAUTH_DIGEST);
        } else if (name == "--proxy-ntlm") {
            proxyAuth = long(CURLAUTH_NTLM);
        } else if (name == "--proxy-negotiate") {
            proxyAuth = long(CURLAUTH_NEGOTIATE);
        } else if (name == "--proxy-anyauth") {
            proxyAuth = long(CURLAUTH_ANY);
        } else if (name == "--proxy-cacert") {
            setter.text(CURLOPT_PROXY_CAINFO, value);
        } else if (name == "--proxy-capath") {
            setter.text(CURLOPT_PROXY_CAPATH, value);
        } else if (name == "--proxy-crlfile") {
            setter.text(CURLOPT_PROXY_CRLFILE, value);
        } else if (name == "--proxy-pinnedpubkey") {
            setter.text(CURLOPT_PROXY_PINNEDPUBLICKEY, value);
        } else if (name == "--proxy-cert") {
            auto [file, password] = certificateAndPassword(value);
            setter.set(CURLOPT_PROXY_SSLCERT, setter.keep(std::move(file)));
            // Without a password here, one from an earlier --proxy-pass stands; with one,
            // whichever comes later in the command wins. --cert and --pass relate in the same way.
            if (password) {
                setter.set(CURLOPT_PROXY_KEYPASSWD, setter.keep(*std::move(password)));
            }
        } else if (name == "--proxy-key") {
            setter.text(CURLOPT_PROXY_SSLKEY, value);
        } else if (name == "--proxy-cert-type") {
            setter.text(CURLOPT_PROXY_SSLCERTTYPE, value);
        } else if (name == "--proxy-key-type") {
            setter.text(CURLOPT_PROXY_SSLKEYTYPE, value);
        } else if (name == "--proxy-pass") {
            setter.text(CURLOPT_PROXY_KEYPASSWD, value);
        } else if (name == "--cacert") {
            setter.text(CURLOPT_CAINFO, value);
        } else if (name == "--capath") {
            setter.text(CURLOPT_CAPATH, value);
        } else if (name == "--crlfile") {
            setter.text(CURLOPT_CRLFILE, value);
        } else if (name == "--pinnedpubkey") {
            setter.text(CURLOPT_PINNEDPUBLICKEY, value);
        } else if (name == "--cert") {
            auto [file, password] = certificateAndPassword(value);
            setter.set(CURLOPT_SSLCERT, setter.keep(std::move(file)));
            if (password) {
                setter.set(CURLOPT_KEYPASSWD, setter.keep(*std::move(password)));
            }
        } else if (name == "--key") {
            setter.text(CURLOPT_SSLKEY, value);
        } else if (name == "--cert-type") {
            setter.text(CURLOPT_SSLCERTTYPE, value);
        } else if (name == "--key-type") {
            setter.text(CURLOPT_SSLKEYTYPE, value);
        } else if (name == "--pass") {
            setter.text(CURLOPT_KEYPASSWD, value);
        } else if (name == "--aws-sigv4") {
            setter.text(CURLOPT_AWS_SIGV4, value);
            // Replaces the scheme configure() took from the credentials; their user and password
            // then serve as the signing keys.
            if (request.credentials) {
                setter.set(CURLOPT_HTTPAUTH, long(CURLAUTH_AWS_SIGV4));
            }
        } else if (name == "--connect-timeout") {
            setter.set(CURLOPT_CONNECTTIMEOUT_MS, milliseconds(value));
        } else if (name == "--expect100-timeout") {
            setter.set(CURLOPT_EXPECT_100_TIMEOUT_MS, milliseconds(value));
        } else if (name == "--max-filesize") {
            // 0 means no limit to libcurl, so a value that can't be read sets none. The same goes
            // for --limit-rate below.
            setter.set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(transferSize(value).value_or(0)));
        } else if (name == "--limit-rate") {
            const curl_off_t rate = transferSize(value).value_or(0);
            setter.set(CURLOPT_MAX_RECV_SPEED_LARGE, rate);
            setter.set(CURLOPT_MAX_SEND_SPEED_LARGE, rate);
        } else if (name == "--speed-limit") {
            speedLimit = transferCount(value).value_or(1);
            speedLimitSet = true;
        } else if (name == "--speed-time") {
            speedTime = transferCount(value).value_or(stallSeconds);
            speedTimeSet = true;
        } else if (name == "--cookie") {
            // libcurl's cookie engine reads the file and sends the cookies that are for
            // each hop's URL; it keeps those a response sets for the next hops. It is
            // started once: the engine outlives the reset between hops, and a file named
            // again would only be queued for a load that never comes.
            // "-b ''" starts it without a file: an empty one, as libcurl 7.88 loses an
            // empty name it has queued.
            if (transfer.hops.empty()) {
                setter.text(CURLOPT_COOKIEFILE, value.empty() ? std::string("/dev/null") : value);
            }
        } else if (name == "--junk-session-cookies") {
            setter.set(CURLOPT_COOKIESESSION, 1L);
        }
    }
    // curl's own defaults for a limit given alone: 1 byte a second, over 30 seconds.
    if (speedLimitSet && !speedTimeSet) {
        speedTime = 30;
    }
    // Set even if the command names neither, so a stalled transfer ends without an option asking
    // for it. A 0 in either turns the check off.
    setter.set(CURLOPT_LOW_SPEED_LIMIT, speedLimit);
    setter.set(CURLOPT_LOW_SPEED_TIME, speedTime);
    for (const HeaderField& field : request.headers) {
        if (isEngineCookieField(request, field)) {
            setter.text(CURLOPT_COOKIE, field.value);
        }
    }
    if (!resolve.empty()) {
        setter.list(CURLOPT_RESOLVE, resolve);
    }
    if (!connectTo.empty()) {
        // This list replaces the one configure() set, so the transfer's own routes have to be
        // added again. libcurl takes the first route that matches, which puts the command's ahead
        // of them.
        for (const std::string& route : transfer.options.connectTo) {
            connectTo.push_back(&route);
        }
        setter.list(CURLOPT_CONNECT_TO, connectTo);
    }
    if (!proxyHeaders.empty()) {
        // Keeps the two header lists apart: when tunnelling, the request's fields don't go to the
        // proxy with CONNECT, and these don't reach the server.
        setter.set(CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
        setter.list(CURLOPT_PROXYHEADER, proxyHeaders);
    }
    // 0 means no scheme was named, and libcurl keeps its default, Basic.
    if (proxyAuth != 0) {
        setter.set(CURLOPT_PROXYAUTH, proxyAuth);
    }
}

}  // namespace sablewick
