// CurlIntents.cpp: the action flows. The open action reaches the desktop through
// GIO, which looks up the scheme's handler in the XDG application database.
#include "actions/CurlIntents.h"

#include "model/PercentEncoding.h"
#include "model/Unreachable.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <dlfcn.h>
#include <future>
#include <new>
#include <variant>

namespace sablewick {
namespace {

// The proxy a draft's transfer options name, with the scheme its option implies.
std::optional<std::string> commandProxy(const RequestDraft& draft) {
    for (auto it = draft.transferOptions.rbegin(); it != draft.transferOptions.rend(); ++it) {
        const std::string& name = it->option;
        if (name == "--proxy" || name == "--proxy1.0") {
            return it->value;
        }
        if (name.starts_with("--socks")) {
            const std::string scheme = name == "--socks5-hostname" ? "socks5h" : name.substr(2);
            return it->value.find("://") == std::string::npos ? scheme + "://" + it->value
                                                              : it->value;
        }
    }
    return std::nullopt;
}

}  // namespace

namespace {

// The texts are fixed data, made once at compile time and shared.
constexpr std::array<ParameterDeclaration, 1> runParameters{{
    {"command", "cURL command", ParameterKind::text, std::nullopt, "Paste your cURL command"},
}};

constexpr std::array<ParameterDeclaration, 2> openParameters{{
    {"command", "cURL command", ParameterKind::text, std::nullopt, "Paste your cURL command"},
    {"sendNow", "Send immediately", ParameterKind::boolean, false, std::nullopt},
}};

// GIO is loaded on first use of the open action, not at process start: it pulls in
// a dozen libraries that every other command would pay for in start-up time.
struct GIOFunctions {
    gboolean (*launchDefaultForURI)(const char*, GAppLaunchContext*, GError**);
    void (*freeError)(GError*);
    void (*invoke)(GMainContext*, GSourceFunc, gpointer);
};

const GIOFunctions* gioFunctions() {
    static const GIOFunctions* const loaded = []() -> const GIOFunctions* {
        void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        // dlsym on the handle also finds GLib's symbols, which GIO depends on.
        static GIOFunctions functions{
            reinterpret_cast<decltype(GIOFunctions::launchDefaultForURI)>(
                dlsym(library, "g_app_info_launch_default_for_uri")),
            reinterpret_cast<decltype(GIOFunctions::freeError)>(dlsym(library, "g_error_free")),
            reinterpret_cast<decltype(GIOFunctions::invoke)>(
                dlsym(library, "g_main_context_invoke")),
        };
        if (functions.launchDefaultForURI == nullptr || functions.freeError == nullptr ||
            functions.invoke == nullptr) {
            return nullptr;
        }
        return &functions;
    }();
    return loaded;
}

// What the main context runs for the open action, and how it answers.
struct OpenRequest {
    std::string url;
    std::promise<bool> opened;
};

gboolean openOnMainContext(gpointer data) {
    auto* request = static_cast<OpenRequest*>(data);
    GError* error = nullptr;
    // A null launch context: no startup notification or display is needed to
    // hand a URL to its handler.
    const GIOFunctions* gio = gioFunctions();
    const gboolean ok = gio->launchDefaultForURI(request->url.c_str(), nullptr, &error);
    if (error != nullptr) {
        gio->freeError(error);
    }
    request->opened.set_value(ok != FALSE);
    return G_SOURCE_REMOVE;
}

}  // namespace

ActionError actionError(const SendError& error) {
    return std::visit([](const auto& e) -> ActionError { return e; }, error);
}

std::string_view typeName(ActionKind kind) {
    switch (kind) {
        case ActionKind::runCurl:
            return "RunCurlIntent";
        case ActionKind::openCurl:
            return "OpenCurlIntent";
    }
    unreachable();
}

const ActionDeclaration& declaration(ActionKind kind) {
    static constexpr ActionDeclaration run{ActionKind::runCurl, "Run cURL", runParameters, "Run ",
                                           ""};
    static constexpr ActionDeclaration open{ActionKind::openCurl, "Open cURL in Mirelet",
                                            openParameters, "Open ", " in Mirelet"};
    switch (kind) {
        case ActionKind::runCurl:
            return run;
        case ActionKind::openCurl:
            return open;
    }
    unreachable();
}

std::string parameterSummary(const ActionDeclaration& action, std::string_view command) {
    std::string out(action.summaryPrefix);
    out += command;
    out += action.summarySuffix;
    return out;
}

namespace {

/// One body to two sinks: the summary's, then the caller's.
class BodyTee : public BodySink {
  public:
    BodyTee(std::shared_ptr<BodySink> first, std::shared_ptr<BodySink> second)
        : m_first(std::move(first)), m_second(std::move(second)) {}
    void begin(const ResponseHead& head) override {
        m_first->begin(head);
        m_second->begin(head);
    }
    bool write(std::string_view bytes) override {
        if (!m_first->write(bytes)) {
            m_failure = m_first->failure();
            return false;
        }
        if (!m_second->write(bytes)) {
            m_failure = m_second->failure();
            return false;
        }
        return true;
    }
    std::string failure() const override { return m_failure; }

  private:
    std::shared_ptr<BodySink> m_first;
    std::shared_ptr<BodySink> m_second;
    std::string m_failure;
};

/// The import of a command that is sent: its body goes byte for byte as the command
/// gives it (a signed body must reach the server as it was signed).
ImportOptions sendingImport(ImportOptions options) {
    options.bodyAsWritten = true;
    return options;
}

/// A response that arrived but could not be summed up in the memory left.
ActionError summaryOutOfMemory() {
    return TransportError{TransportError::Case::outOfMemory, 27 /* CURLE_OUT_OF_MEMORY */,
                          "The response couldn't be summed up in the memory left"};
}

}  // namespace

namespace {

/// Sends one imported request and sums it up as its body arrives, as every run does:
/// the record gets its summary and details, or the failure.
void sendAndSummarise(RunCurlIntent::Record& record, std::string_view ownText,
                      const SendOptions& options) {
    const RequestDraft& draft = record.request.draft;
    SendOptions own = options;
    auto summary = std::make_shared<BodySummary>();
    own.bodySink = options.bodySink ? std::make_shared<BodyTee>(summary, options.bodySink)
                                    : std::shared_ptr<BodySink>(summary);
    if (options.bodySink) {
        if (const int file = options.bodySink->writtenFile(); file >= 0) {
            // The file takes each piece first, so the summary can read it back.
            summary->followFile(file);
            own.bodySink = std::make_shared<BodyTee>(options.bodySink, summary);
        }
    }
    auto sent = send(draft, std::move(own)).get();
    if (!sent) {
        record.error = actionError(sent.error());
        return;
    }
    try {
        record.result = makeRunResultSnippet(ownText, draft, *sent, *summary);
        summary.reset();
        std::optional<std::string> body;
        if (options.keepBody) {
            body = std::move(sent->body);
        }
        record.details = RunCurlIntent::Details{.finalURL = sent->finalURL,
                                                .httpVersion = sent->httpVersion,
                                                .proxy = commandProxy(draft),
                                                .durationMs = sent->duration * 1000.0,
                                                .sizeBytes = sent->bodySize,
                                                .headers = std::move(sent->fieldsInOrder),
                                                .timings = sent->timings,
                                                .redirects = std::move(sent->redirects),
                                                .request = std::move(sent->sentRequest),
                                                .body = std::move(body)};
    } catch (const std::bad_alloc&) {
        record.result.reset();
        record.error = summaryOutOfMemory();
    }
}

}  // namespace

std::expected<RunResultSnippet, ActionError> RunCurlIntent::perform(SendOptions options) const {
    const std::string_view text = command ? std::string_view(*command) : std::string_view();
    auto parsed = parseCurlCommand(text, sendingImport(importOptions));
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    Record record{.request = *std::move(parsed)};
    sendAndSummarise(record, text, options);
    if (record.error) {
        return std::unexpected(*std::move(record.error));
    }
    return *std::move(record.result);
}

RunCurlIntent::Outcome RunCurlIntent::performAll(SendOptions options) const {
    const std::string_view text = command ? std::string_view(*command) : std::string_view();
    Outcome outcome;
    auto parsed = parseCurlCommands(text, sendingImport(importOptions));
    if (!parsed) {
        outcome.importFailure = parsed.error();
        return outcome;
    }
    // Several requests may hide a line the user never saw: strict sends none of them.
    outcome.refused =
        refuseWarnings &&
        (parsed->size() > 1 || std::ranges::any_of(*parsed, [](const ParsedCurl& request) {
             return !request.warnings.empty();
         }));
    if (!outcome.refused && beforeSending) {
        beforeSending(*parsed);
    }
    const std::size_t count = parsed->size();
    for (ParsedCurl& request : *parsed) {
        outcome.requests.push_back(Record{.request = std::move(request)});
    }
    parsed->clear();
    if (outcome.refused) {
        return outcome;
    }
    for (std::size_t i = 0; i < outcome.requests.size(); ++i) {
        Record& record = outcome.requests[i];
        if (beforeEachSend) {
            beforeEachSend(i, outcome.requests);
        }
        const std::string_view ownText =
            count == 1 ? text : std::string_view(record.request.command);
        sendAndSummarise(record, ownText, options);
        if (record.error) {
            break;
        }
    }
    return outcome;
}

const ActionError* RunCurlIntent::Outcome::failure() const {
    if (importFailure) {
        return &*importFailure;
    }
    for (const Record& record : requests) {
        if (record.error) {
            return &*record.error;
        }
    }
    return nullptr;
}

std::size_t RunCurlIntent::Outcome::answered() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        requests, [](const Record& record) { return record.result.has_value(); }));
}

std::size_t RunCurlIntent::Outcome::notSent() const {
    const auto failed = std::ranges::find_if(
        requests, [](const Record& record) { return record.error.has_value(); });
    return failed == requests.end() ? 0 : static_cast<std::size_t>(requests.end() - failed - 1);
}

std::expected<void, ActionError> OpenCurlIntent::perform() const {
    const std::string url = makeImportURL(command.value_or(""), sendNow);
    const GIOFunctions* gio = gioFunctions();
    if (gio == nullptr) {
        return std::unexpected(CurlIntentError::couldNotOpen);
    }
    // g_main_context_invoke runs the call right here when this thread may take the
    // default context (no loop is running elsewhere); otherwise the loop that owns
    // it runs the call, and this thread waits for the answer.
    OpenRequest request{url, {}};
    std::future<bool> opened = request.opened.get_future();
    gio->invoke(nullptr, openOnMainContext, &request);
    if (!opened.get()) {
        return std::unexpected(CurlIntentError::couldNotOpen);
    }
    return {};
}

std::string makeImportURL(std::string_view command, bool sendNow) {
    std::string url = "mirelet://import?curl=";
    url += percentEncodeQueryValue(command);
    if (sendNow) {
        url += "&send=1";
    }
    return url;
}

}  // namespace sablewick
