// ICU.cpp: dlopen and dlsym of ICU's versioned C functions, once per process.
#include "model/ICU.h"

#include <unicode/uvernum.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

// ICU's headers rename each function after its version ("u_charType" is
// "u_charType_72"): stringified after expansion, the name is the library's own.
#define SABLEWICK_ICU_STRING(name) #name
// The # operator takes its argument unexpanded, so the name passes through this outer macro first.
// Stringifying directly would give "u_charType" in place of the versioned symbol.
#define SABLEWICK_ICU_NAME(name) SABLEWICK_ICU_STRING(name)

namespace sablewick::icuapi {
namespace {

[[noreturn]] void broken(const char* what, const char* detail) {
    std::fprintf(stderr,
                 "sablewick: ICU couldn't be loaded: %s (%s); the ICU installation is broken.\n",
                 what, detail != nullptr ? detail : "unknown error");
    std::abort();
}

void* openLibrary(const char* name) {
    // RTLD_NOW resolves the library's undefined functions here, so an unusable one fails at load
    // and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the process's
    // global lookup.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        broken(name, dlerror());
    }
    // The handle is never closed: the function pointers kept in the tables point into the library
    // for the rest of the process.
    return library;
}

template <typename Function>
void bind(void* library, Function& function, const char* name) {
    // Function is deduced from the table's field, so the untyped address from dlsym takes exactly
    // the type that ICU's header declares.
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) {
        broken(name, dlerror());
    }
}

#define SABLEWICK_ICU_BIND(library, table, name) bind(library, table.name, SABLEWICK_ICU_NAME(name))

}  // namespace

const Common& common() {
    static const Common functions = [] {
        // Every pointer starts null, and a field is usable only once a line below binds it. A
        // function added to Common in ICU.h needs its own line here too.
        Common table{};
        // The version literal is joined to the name at compile time: with 72 it gives
        // "libicuuc.so.72". It must be the headers' version, because the symbol names carry the
        // same suffix.
        void* library = openLibrary("libicuuc.so." U_ICU_VERSION_SHORT);
        SABLEWICK_ICU_BIND(library, table, u_charType);
        SABLEWICK_ICU_BIND(library, table, u_hasBinaryProperty);
        SABLEWICK_ICU_BIND(library, table, u_getIntPropertyValue);
        SABLEWICK_ICU_BIND(library, table, u_isUWhiteSpace);
        SABLEWICK_ICU_BIND(library, table, u_errorName);
        SABLEWICK_ICU_BIND(library, table, u_strFromUTF8WithSub);
        SABLEWICK_ICU_BIND(library, table, u_strToUTF8);
        SABLEWICK_ICU_BIND(library, table, u_strToLower);
        SABLEWICK_ICU_BIND(library, table, u_strToUpper);
        SABLEWICK_ICU_BIND(library, table, unorm2_getNFCInstance);
        SABLEWICK_ICU_BIND(library, table, unorm2_normalize);
        SABLEWICK_ICU_BIND(library, table, ubrk_open);
        SABLEWICK_ICU_BIND(library, table, ubrk_clone);
        SABLEWICK_ICU_BIND(library, table, ubrk_close);
        SABLEWICK_ICU_BIND(library, table, ubrk_setUText);
        SABLEWICK_ICU_BIND(library, table, ubrk_next);
        SABLEWICK_ICU_BIND(library, table, utext_openUTF8);
        SABLEWICK_ICU_BIND(library, table, utext_close);
        SABLEWICK_ICU_BIND(library, table, u_strToUTF8WithSub);
        SABLEWICK_ICU_BIND(library, table, ucnv_open);
        SABLEWICK_ICU_BIND(library, table, ucnv_close);
        SABLEWICK_ICU_BIND(library, table, ucnv_toUnicode);
        SABLEWICK_ICU_BIND(library, table, ucnv_getName);
        SABLEWICK_ICU_BIND(library, table, ucnv_setToUCallBack);
        SABLEWICK_ICU_BIND(library, table, ucnv_cbToUWriteUChars);
        return table;
    }();
    return functions;
}

const Regex& regex() {
    static const Regex functions = [] {
        Regex table{};
        // A separate table lets callers of common() alone avoid opening the regular-expression
        // library.
        void* library = openLibrary("libicui18n.so." U_ICU_VERSION_SHORT);
        SABLEWICK_ICU_BIND(library, table, uregex_open);
        SABLEWICK_ICU_BIND(library, table, uregex_clone);
        SABLEWICK_ICU_BIND(library, table, uregex_close);
        SABLEWICK_ICU_BIND(library, table, uregex_setText);
        SABLEWICK_ICU_BIND(library, table, uregex_findNext);
        SABLEWICK_ICU_BIND(library, table, uregex_start);
        SABLEWICK_ICU_BIND(library, table, uregex_end);
        return table;
    }();
    return functions;
}

}  // namespace sablewick::icuapi
