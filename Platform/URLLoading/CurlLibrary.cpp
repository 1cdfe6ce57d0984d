// libcurl, loaded when the first request needs it rather than when a process
// starts. Loading it pulls in some two dozen libraries (TLS, Kerberos, LDAP,
// SSH, ...) whose relocations and initialisers cost about a tenth of a second
// per process, and most processes (every test executable among them) never
// open a connection. The functions below carry libcurl's own names and
// forward to the library, so URL loading calls libcurl as usual; a process
// without libcurl gets the library's "failed to start" answers and a line
// saying why.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
void* Library()
{
    static void* library = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            std::fprintf(stderr, "URL loading: cannot load libcurl (%s); web requests fail\n", dlerror());
    });
    return library;
}

// The library's function <name>, or null without the library.
template <typename Function>
Function Resolve(const char* name)
{
    void* library = Library();
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

#define QUARN_CURL_FUNCTION(name) \
    static const auto function = Resolve<decltype(&::name)>(#name)
} // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    QUARN_CURL_FUNCTION(curl_global_init);
    return function ? function(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void)
{
    QUARN_CURL_FUNCTION(curl_global_cleanup);
    if (function)
        function();
}

CURL* curl_easy_init(void)
{
    QUARN_CURL_FUNCTION(curl_easy_init);
    return function ? function() : nullptr;
}

// curl.h declares curl_easy_setopt and curl_easy_getinfo with an enumeration
// before the "...", and va_start after a parameter that the default argument
// promotions widen is undefined. They are defined under names of their own,
// with the option as the int it is passed as, and carry libcurl's names for
// the linker.
CURLcode QuarnCurlEasySetopt(CURL* curl, int option, ...) __asm__("curl_easy_setopt");
CURLcode QuarnCurlEasyGetinfo(CURL* curl, int info, ...) __asm__("curl_easy_getinfo");

CURLcode QuarnCurlEasySetopt(CURL* curl, int option, ...)
{
    QUARN_CURL_FUNCTION(curl_easy_setopt);
    if (!function)
        return CURLE_FAILED_INIT;
    const CURLoption named = static_cast<CURLoption>(option);
    // The option's number tells the type of its one argument, as libcurl reads it.
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = function(curl, named, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = function(curl, named, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = function(curl, named, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = function(curl, named, va_arg(arguments, curl_off_t));
    else
        result = function(curl, named, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL* curl)
{
    QUARN_CURL_FUNCTION(curl_easy_perform);
    return function ? function(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl)
{
    QUARN_CURL_FUNCTION(curl_easy_cleanup);
    if (function)
        function(curl);
}

void curl_easy_reset(CURL* curl)
{
    QUARN_CURL_FUNCTION(curl_easy_reset);
    if (function)
        function(curl);
}

CURLcode QuarnCurlEasyGetinfo(CURL* curl, int info, ...)
{
    QUARN_CURL_FUNCTION(curl_easy_getinfo);
    if (!function)
        return CURLE_FAILED_INIT;
    // Every query writes through one pointer.
    va_list arguments;
    va_start(arguments, info);
    CURLcode result = function(curl, static_cast<CURLINFO>(info), va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

const char* curl_easy_strerror(CURLcode code)
{
    QUARN_CURL_FUNCTION(curl_easy_strerror);
    return function ? function(code) : "libcurl is not available";
}

char* curl_easy_escape(CURL* curl, const char* string, int length)
{
    QUARN_CURL_FUNCTION(curl_easy_escape);
    return function ? function(curl, string, length) : nullptr;
}

char* curl_easy_unescape(CURL* curl, const char* string, int length, int* outlength)
{
    QUARN_CURL_FUNCTION(curl_easy_unescape);
    return function ? function(curl, string, length, outlength) : nullptr;
}

void curl_free(void* pointer)
{
    QUARN_CURL_FUNCTION(curl_free);
    if (function)
        function(pointer);
}

CURLM* curl_multi_init(void)
{
    QUARN_CURL_FUNCTION(curl_multi_init);
    return function ? function() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    QUARN_CURL_FUNCTION(curl_multi_cleanup);
    return function ? function(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl)
{
    QUARN_CURL_FUNCTION(curl_multi_add_handle);
    return function ? function(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl)
{
    QUARN_CURL_FUNCTION(curl_multi_remove_handle);
    return function ? function(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    QUARN_CURL_FUNCTION(curl_multi_perform);
    return function ? function(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs, int* ready)
{
    QUARN_CURL_FUNCTION(curl_multi_poll);
    return function ? function(multi, extra, extraCount, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wait(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs, int* ready)
{
    QUARN_CURL_FUNCTION(curl_multi_wait);
    return function ? function(multi, extra, extraCount, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi)
{
    QUARN_CURL_FUNCTION(curl_multi_wakeup);
    return function ? function(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    QUARN_CURL_FUNCTION(curl_multi_info_read);
    return function ? function(multi, queued) : nullptr;
}

const char* curl_multi_strerror(CURLMcode code)
{
    QUARN_CURL_FUNCTION(curl_multi_strerror);
    return function ? function(code) : "libcurl is not available";
}

curl_slist* curl_slist_append(curl_slist* list, const char* string)
{
    QUARN_CURL_FUNCTION(curl_slist_append);
    return function ? function(list, string) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    QUARN_CURL_FUNCTION(curl_slist_free_all);
    if (function)
        function(list);
}

curl_mime* curl_mime_init(CURL* easy)
{
    QUARN_CURL_FUNCTION(curl_mime_init);
    return function ? function(easy) : nullptr;
}

void curl_mime_free(curl_mime* mime)
{
    QUARN_CURL_FUNCTION(curl_mime_free);
    if (function)
        function(mime);
}

curl_mimepart* curl_mime_addpart(curl_mime* mime)
{
    QUARN_CURL_FUNCTION(curl_mime_addpart);
    return function ? function(mime) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart* part, const char* name)
{
    QUARN_CURL_FUNCTION(curl_mime_name);
    return function ? function(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t size)
{
    QUARN_CURL_FUNCTION(curl_mime_data);
    return function ? function(part, data, size) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filedata(curl_mimepart* part, const char* path)
{
    QUARN_CURL_FUNCTION(curl_mime_filedata);
    return function ? function(part, path) : CURLE_FAILED_INIT;
}

char* curl_version(void)
{
    QUARN_CURL_FUNCTION(curl_version);
    return function ? function() : const_cast<char*>("libcurl is not available");
}

} // extern "C"
