// A stand-in for Windows' dnsapi.dll, which wine's lacks: its DNS-SD registration calls as
// Windows 10 has them, each writing what it was given to the file QUILLON_FAKE_DNSAPI_LOG
// names, and answering through the completion callback on a thread of its own, as the system
// does.
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>
// After windows.h, whose types it uses.
#include <windns.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD kRequestPending = 9506;  // DNS_REQUEST_PENDING

// The length of -1 makes WideCharToMultiByte count the terminating null, so n is one more than the
// text: "ab" gives 3 and a string of 2. The second call writes its null onto the string's own
// terminator. An empty text gives 1 and needs no second call.
std::string utf8(const wchar_t* wide) {
    if (wide == nullptr) return "(null)";
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Allocated with new[], to be released by delete[] in DnsServiceFreeInstance; null stays null.
wchar_t* copy(const wchar_t* text) {
    if (text == nullptr) return nullptr;
    std::size_t n = wcslen(text) + 1;
    auto* out = new wchar_t[n];
    wmemcpy(out, text, n);
    return out;
}

void log(const std::string& line) {
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("QUILLON_FAKE_DNSAPI_LOG", path, sizeof path);
    // Zero means the variable is unset or empty, and a value not below the buffer size means the
    // path did not fit; either way nothing is logged.
    if (n == 0 || n >= sizeof path) return;
    // Opened to append and closed again for each line, so a reader finds every finished line while
    // the program is still running.
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Carries the answer to the new thread. It is copied out of the request, so the thread does not
// depend on the request outliving the call.
struct Completion {
    PDNS_SERVICE_REGISTER_COMPLETE callback;
    void* context;
    PDNS_SERVICE_INSTANCE instance;
};

DWORD WINAPI complete(void* parameter) {
    auto* c = static_cast<Completion*>(parameter);
    // The instance passes to the callback here; only the Completion itself is deleted afterwards.
    c->callback(ERROR_SUCCESS, c->context, c->instance);
    delete c;
    return 0;
}

void answerLater(PDNS_SERVICE_REGISTER_REQUEST request, PDNS_SERVICE_INSTANCE instance) {
    auto* c = new Completion{request->pRegisterCompletionCallback, request->pQueryContext, instance};
    HANDLE thread = CreateThread(nullptr, 0, &complete, c, 0, nullptr);
    // Closing the handle does not end the thread, which runs on by itself.
    if (thread != nullptr) CloseHandle(thread);
}

}  // namespace

// Copies every string and address, so the caller's arguments may go once this returns. With a
// count of 0, keys and values are not touched and may be null, as DnsServiceRegister passes them.
extern "C" PDNS_SERVICE_INSTANCE WINAPI DnsServiceConstructInstance(PCWSTR name, PCWSTR host,
                                                                    PIP4_ADDRESS ip4, PIP6_ADDRESS ip6,
                                                                    WORD port, WORD priority, WORD weight,
                                                                    DWORD count, PCWSTR* keys,
                                                                    PCWSTR* values) {
    auto* instance = new DNS_SERVICE_INSTANCE{};
    instance->pszInstanceName = copy(name);
    instance->pszHostName = copy(host);
    instance->ip4Address = ip4 != nullptr ? new IP4_ADDRESS(*ip4) : nullptr;
    instance->ip6Address = ip6 != nullptr ? new IP6_ADDRESS(*ip6) : nullptr;
    instance->wPort = port;
    instance->wPriority = priority;
    instance->wWeight = weight;
    instance->dwPropertyCount = count;
    instance->keys = new PWSTR[count];
    instance->values = new PWSTR[count];
    for (DWORD i = 0; i < count; ++i) {
        instance->keys[i] = copy(keys[i]);
        instance->values[i] = copy(values[i]);
    }
    return instance;
}

// The counterpart of DnsServiceConstructInstance: dwPropertyCount must still be the count it was
// built with, since it bounds the loop over keys and values.
extern "C" VOID WINAPI DnsServiceFreeInstance(PDNS_SERVICE_INSTANCE instance) {
    if (instance == nullptr) return;
    delete[] instance->pszInstanceName;
    delete[] instance->pszHostName;
    delete instance->ip4Address;
    delete instance->ip6Address;
    for (DWORD i = 0; i < instance->dwPropertyCount; ++i) {
        delete[] instance->keys[i];
        delete[] instance->values[i];
    }
    delete[] instance->keys;
    delete[] instance->values;
    delete instance;
}

// Everything is logged before the answer is started, so the lines are in the file by the time the
// callback runs.
extern "C" DWORD WINAPI DnsServiceRegister(PDNS_SERVICE_REGISTER_REQUEST request, PDNS_SERVICE_CANCEL) {
    const DNS_SERVICE_INSTANCE* i = request->pServiceInstance;
    log("register " + utf8(i->pszInstanceName));
    log("host " + utf8(i->pszHostName));
    log("port " + std::to_string(i->wPort));
    log("addresses " + std::string(i->ip4Address != nullptr || i->ip6Address != nullptr ? "given" : "none"));
    for (DWORD k = 0; k < i->dwPropertyCount; ++k) log("txt " + utf8(i->keys[k]) + "=" + utf8(i->values[k]));
    // The callback is handed a copy, which it frees.
    answerLater(request, DnsServiceConstructInstance(i->pszInstanceName, i->pszHostName, nullptr, nullptr,
                                                     i->wPort, 0, 0, 0, nullptr, nullptr));
    return kRequestPending;
}

extern "C" DWORD WINAPI DnsServiceDeRegister(PDNS_SERVICE_REGISTER_REQUEST request, PDNS_SERVICE_CANCEL) {
    log("deregister " + utf8(request->pServiceInstance->pszInstanceName));
    // No instance goes with this answer, so the callback must accept null and has nothing to free.
    answerLater(request, nullptr);
    return kRequestPending;
}
