// ResultCardModule.h: the C entry point of the desktop card module (libsablewick-gui.so),
// which the command line loads with dlopen only for `run --gui`.
#pragma once

extern "C" {

/// How the card window ended.
enum SablewickCardStatus {
    sablewickCardClosed = 0,     ///< shown, then closed by the user
    sablewickCardNoDisplay = 1,  ///< no desktop display to open a window on; nothing shown
    sablewickCardBadInput = 2,   ///< `snippetJSON` is not a run summary; nothing shown
};

/// Shows the result card for a run summary in a modal window and returns when it
/// closes. `snippetJSON` is the UTF-8 JSON object of the run summary's twelve
/// fields (command, method, url, statusCode, statusText, time, size,
/// contentType, itemCount, preview, isJSON, truncated), absent optional fields
/// as null, exactly as `run --format json` prints it. The card's button performs
/// the open action for `command`. Creates its own QApplication when none exists.
/// Returns a SablewickCardStatus.
int sablewickShowResultCard(const char* snippetJSON);

/// The name to look the entry point up by.
#define SABLEWICK_SHOW_RESULT_CARD_SYMBOL "sablewickShowResultCard"
}
