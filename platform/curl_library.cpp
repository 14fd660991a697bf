// libcurl is loaded when the FTP client first needs it, not with the program:
// with its twenty-odd libraries it would otherwise be mapped and relocated at
// every start for a function most sessions never use. These are the entry
// points the program calls; each binds the library's own on first use. When
// the library cannot be loaded, a handle cannot be made and the client
// reports that it could not be started.
#include <cstdarg>
#include <curl/curl.h>
#include <dlfcn.h>

namespace {

struct CurlApi {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    void (*easyReset)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    bool loaded = false;
};

template <typename F> void bind(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(dlsym(library, name));
}

// Loaded once, on the first call from any thread; never unloaded.
const CurlApi& Api() {
    static const CurlApi api = [] {
        CurlApi a;
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return a;
        bind(library, "curl_global_init", a.globalInit);
        bind(library, "curl_easy_init", a.easyInit);
        bind(library, "curl_easy_cleanup", a.easyCleanup);
        bind(library, "curl_easy_reset", a.easyReset);
        bind(library, "curl_easy_setopt", a.easySetopt);
        bind(library, "curl_easy_getinfo", a.easyGetinfo);
        bind(library, "curl_easy_perform", a.easyPerform);
        bind(library, "curl_easy_strerror", a.easyStrerror);
        bind(library, "curl_slist_append", a.slistAppend);
        bind(library, "curl_slist_free_all", a.slistFreeAll);
        a.loaded = a.globalInit && a.easyInit && a.easyCleanup && a.easyReset && a.easySetopt &&
                   a.easyGetinfo && a.easyPerform && a.easyStrerror && a.slistAppend && a.slistFreeAll;
        return a;
    }();
    return api;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return Api().loaded ? Api().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    return Api().loaded ? Api().easyInit() : nullptr;
}

// A handle exists only when the library was loaded.
void curl_easy_cleanup(CURL* handle) {
    if (handle) Api().easyCleanup(handle);
}

void curl_easy_reset(CURL* handle) {
    if (handle) Api().easyReset(handle);
}

// The option's number says the type of its one argument.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (!handle) return CURLE_BAD_FUNCTION_ARGUMENT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        code = Api().easySetopt(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        code = Api().easySetopt(handle, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        code = Api().easySetopt(handle, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        code = Api().easySetopt(handle, option, va_arg(arguments, curl_off_t));
    else
        code = Api().easySetopt(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return code;
}

// Every kind of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    if (!handle) return CURLE_BAD_FUNCTION_ARGUMENT;
    va_list arguments;
    va_start(arguments, info);
    const CURLcode code = Api().easyGetinfo(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return code;
}

CURLcode curl_easy_perform(CURL* handle) {
    return handle ? Api().easyPerform(handle) : CURLE_BAD_FUNCTION_ARGUMENT;
}

const char* curl_easy_strerror(CURLcode code) {
    return Api().loaded ? Api().easyStrerror(code) : "The FTP library (libcurl) could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return Api().loaded ? Api().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (list) Api().slistFreeAll(list);
}

} // extern "C"
