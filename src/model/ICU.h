// ICU.h: the ICU functions Sablewick uses, taken from ICU's shared libraries the
// first time a text needs one. Most commands and most previews are ASCII, which
// never needs them, and loading ICU's libraries at start-up costs about a
// millisecond of every run.
#pragma once

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace sablewick::icuapi {

/// Functions of ICU's common library (libicuuc), named as ICU names them.
struct Common {
    decltype(&::u_charType) u_charType;
    decltype(&::u_hasBinaryProperty) u_hasBinaryProperty;
    decltype(&::u_getIntPropertyValue) u_getIntPropertyValue;
    decltype(&::u_isUWhiteSpace) u_isUWhiteSpace;
    decltype(&::u_errorName) u_errorName;
    decltype(&::u_strFromUTF8WithSub) u_strFromUTF8WithSub;
    decltype(&::u_strToUTF8) u_strToUTF8;
    decltype(&::u_strToLower) u_strToLower;
    decltype(&::u_strToUpper) u_strToUpper;
    decltype(&::unorm2_getNFCInstance) unorm2_getNFCInstance;
    decltype(&::unorm2_normalize) unorm2_normalize;
    decltype(&::ubrk_open) ubrk_open;
    decltype(&::ubrk_clone) ubrk_clone;
    decltype(&::ubrk_close) ubrk_close;
    decltype(&::ubrk_setUText) ubrk_setUText;
    decltype(&::ubrk_next) ubrk_next;
    decltype(&::utext_openUTF8) utext_openUTF8;
    decltype(&::utext_close) utext_close;
    decltype(&::u_strToUTF8WithSub) u_strToUTF8WithSub;
    decltype(&::ucnv_open) ucnv_open;
    decltype(&::ucnv_close) ucnv_close;
    decltype(&::ucnv_toUnicode) ucnv_toUnicode;
    decltype(&::ucnv_getName) ucnv_getName;
    decltype(&::ucnv_setToUCallBack) ucnv_setToUCallBack;
    decltype(&::ucnv_cbToUWriteUChars) ucnv_cbToUWriteUChars;
};

/// Functions of ICU's regular expressions (libicui18n).
struct Regex {
    decltype(&::uregex_open) uregex_open;
    decltype(&::uregex_clone) uregex_clone;
    decltype(&::uregex_close) uregex_close;
    decltype(&::uregex_setText) uregex_setText;
    decltype(&::uregex_findNext) uregex_findNext;
    decltype(&::uregex_start) uregex_start;
    decltype(&::uregex_end) uregex_end;
};

/// The common functions, loaded on the first call (thread-safe). A library or a
/// function that can't be found is a broken installation: the process ends with a
/// message, as for any ICU failure (`text::requireICU`).
const Common& common();
/// The regular-expression functions, loaded on the first call.
const Regex& regex();

}  // namespace sablewick::icuapi
