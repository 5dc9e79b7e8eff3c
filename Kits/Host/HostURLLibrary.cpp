// The transfer library, loaded the first time the URL connection calls into it. Linked to the
// player it and the two dozen libraries it brings (TLS, Kerberos, LDAP, SSH, IDN, compression) would
// be mapped and relocated at every launch, about a sixth of the time to the first frame, though a
// game without a server never opens a connection. The kit calls the entries below by their library
// names; each one forwards to the library's own.
//
// A library that cannot be loaded makes its entries answer as the library does when it fails (an
// error code, a null handle), so the connection's own error paths report it.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <cstdarg>
#include <dlfcn.h>
#include <mutex>

namespace
{
// result, name, parameters, arguments, result when the library is missing.
#define QUARN_URL_ENTRIES(X)                                                                                           \
    X(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)                                            \
    X(CURLM*, curl_multi_init, (void), (), nullptr)                                                                    \
    X(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL * easy), (multi, easy), CURLM_BAD_HANDLE)                 \
    X(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL * easy), (multi, easy), CURLM_BAD_HANDLE)              \
    X(CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running), CURLM_BAD_HANDLE)                \
    X(CURLMsg*, curl_multi_info_read, (CURLM * multi, int* queued), (multi, queued), nullptr)                          \
    X(CURL*, curl_easy_init, (void), (), nullptr)                                                                      \
    X(void, curl_easy_cleanup, (CURL * easy), (easy), )                                                                \
    X(const char*, curl_easy_strerror, (CURLcode code), (code), "the transfer library is not available")               \
    X(curl_slist*, curl_slist_append, (curl_slist * list, const char* text), (list, text), nullptr)                    \
    X(void, curl_slist_free_all, (curl_slist * list), (list), )

struct URLLibrary
{
    CURLcode (*curl_easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*curl_easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
#define QUARN_URL_MEMBER(result, name, parameters, arguments, missing) decltype(&::name) name = nullptr;
    QUARN_URL_ENTRIES(QUARN_URL_MEMBER)
#undef QUARN_URL_MEMBER
};

// Loaded once per process; the library stays loaded. The soname is the one of the series whose
// interface the headers describe. All or nothing: a table with a missing entry is left empty.
const URLLibrary& Library()
{
    static URLLibrary table;
    static std::once_flag once;
    std::call_once(once, [] {
        void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (curl == nullptr)
            return;
        URLLibrary loaded;
        loaded.curl_easy_setopt =
            reinterpret_cast<decltype(loaded.curl_easy_setopt)>(dlsym(curl, "curl_easy_setopt"));
        loaded.curl_easy_getinfo =
            reinterpret_cast<decltype(loaded.curl_easy_getinfo)>(dlsym(curl, "curl_easy_getinfo"));
        if (loaded.curl_easy_setopt == nullptr || loaded.curl_easy_getinfo == nullptr)
            return;
#define QUARN_URL_LOAD(result, name, parameters, arguments, missing)                                                   \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(curl, #name));                                         \
    if (loaded.name == nullptr)                                                                                         \
        return;
        QUARN_URL_ENTRIES(QUARN_URL_LOAD)
#undef QUARN_URL_LOAD
        table = loaded;
    });
    return table;
}
} // namespace

extern "C" {
#define QUARN_URL_FORWARD(result, name, parameters, arguments, missing)                                                \
    result name parameters                                                                                              \
    {                                                                                                                   \
        const URLLibrary& library = Library();                                                                          \
        if (library.name == nullptr)                                                                                    \
            return missing;                                                                                             \
        return library.name arguments;                                                                                  \
    }
QUARN_URL_ENTRIES(QUARN_URL_FORWARD)
#undef QUARN_URL_FORWARD

// The option's number says the type of its one value (the library's own convention): a long, an
// object or function pointer, or a file offset.
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...)
{
    const URLLibrary& library = Library();
    if (library.curl_easy_setopt == nullptr)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = library.curl_easy_setopt(easy, option, va_arg(args, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        result = library.curl_easy_setopt(easy, option, va_arg(args, curl_off_t));
    else
        result = library.curl_easy_setopt(easy, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Every item is answered through one pointer.
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...)
{
    const URLLibrary& library = Library();
    if (library.curl_easy_getinfo == nullptr)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* answer = va_arg(args, void*);
    va_end(args);
    return library.curl_easy_getinfo(easy, info, answer);
}
}
