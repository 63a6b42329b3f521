// ActionErrors.cpp: each error type's name, with its own case name and message.
#include "actions/ActionErrors.h"

#include "model/Unreachable.h"

#include <fmt/format.h>

#include <type_traits>

namespace sablewick {
namespace {

// These names end up in ErrorReport::caseName, which scripts read, so changing one changes the
// output. With no default label, the compiler can warn about an enumerator that has no name here.
std::string_view caseName(CommandInputError::Case kind) {
    switch (kind) {
        case CommandInputError::Case::unreadableInput:
            return "unreadableInput";
        case CommandInputError::Case::nothingPasted:
            return "nothingPasted";
        case CommandInputError::Case::cancelled:
            return "cancelled";
        case CommandInputError::Case::clipboardEmpty:
            return "clipboardEmpty";
        case CommandInputError::Case::desktopUnavailable:
            return "desktopUnavailable";
    }
    unreachable();
}

// The reported names carry a "file" prefix that the enumerators lack: notCreated becomes
// "fileNotCreated".
std::string_view caseName(FileError::Case kind) {
    switch (kind) {
        case FileError::Case::notCreated:
            return "fileNotCreated";
        case FileError::Case::notWritten:
            return "fileNotWritten";
    }
    unreachable();
}

// Expects a refusal with more than one request or at least one warning, as the sentence is built
// from those reasons. With 2 requests and 1 warning it ends "the command holds 2 requests and the
// import gave 1 warning."
std::string strictRefusalMessage(const StrictRefusal& refusal) {
    // A single request is no reason to refuse, so it leaves this part empty, as zero warnings do
    // for the next.
    const std::string several = refusal.requests > 1
                                    ? fmt::format("the command holds {} requests", refusal.requests)
                                    : std::string();
    const std::string warned = refusal.warnings > 0
                                   ? fmt::format("the import gave {} warning{}", refusal.warnings,
                                                 refusal.warnings == 1 ? "" : "s")
                                   : std::string();
    // The inner "and" appears only when both reasons are present.
    return fmt::format("Nothing was sent: --strict is set and {}{}{}.", several,
                       !several.empty() && !warned.empty() ? " and " : "", warned);
}

// The visitor behind reportOf, with an overload for each alternative of ActionError; a new
// alternative needs its own here. None sets exitStatus, so it keeps its default of 1. The type
// names are literals, which lets the report hold them as views.
struct Describe {
    ErrorReport operator()(CurlParseError e) const {
        return {"CurlParseError", std::string(caseName(e)), std::string(message(e))};
    }
    ErrorReport operator()(const HTTPClientError& e) const {
        return {"HTTPClientError", std::string(caseName(e.kind)), std::string(message(e))};
    }
    ErrorReport operator()(const TransportError& e) const {
        return {"TransportError", std::string(caseName(e.kind)), std::string(message(e))};
    }
    ErrorReport operator()(CurlIntentError e) const {
        return {"CurlIntentError", std::string(caseName(e)), std::string(message(e))};
    }
    // The type is reported as "InputError", not under the struct's name.
    ErrorReport operator()(const CommandInputError& e) const {
        return {"InputError", std::string(caseName(e.kind)), e.message};
    }
    ErrorReport operator()(const FileError& e) const {
        return {"FileError", std::string(caseName(e.kind)), e.message};
    }
    // DesktopError has no kind, so its case name is fixed. CommandInputError can report the same
    // case name, and only the type tells the two apart.
    ErrorReport operator()(const DesktopError& e) const {
        return {"DesktopError", "desktopUnavailable", e.message};
    }
    // The case name is "importWarnings" even when several requests were the only reason; the
    // message tells which applied.
    ErrorReport operator()(const StrictRefusal& e) const {
        return {"StrictImport", "importWarnings", strictRefusalMessage(e)};
    }
    ErrorReport operator()(const CurlExportError& e) const {
        return {"CurlExportError", "notWritableForShell", message(e)};
    }
};

}  // namespace

std::string_view message(CurlIntentError error) {
    switch (error) {
        case CurlIntentError::couldNotOpen:
            return "Couldn't open Mirelet.";
    }
    unreachable();
}

std::string_view caseName(CurlIntentError error) {
    switch (error) {
        case CurlIntentError::couldNotOpen:
            return "couldNotOpen";
    }
    unreachable();
}

// The overload is picked by the alternative that the variant holds, so two errors with the same
// message still get their own type.
ErrorReport reportOf(const ActionError& error) {
    return std::visit(Describe{}, error);
}

}  // namespace sablewick
