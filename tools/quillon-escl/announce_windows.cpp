// Publishing through Windows' own DNS-SD (DnsServiceRegister in dnsapi.dll, Windows 10 on),
// found at run time: where the system lacks it (an older Windows, wine) the server says that
// discovery is off and serves on.
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>
// After windows.h, whose types it uses.
#include <windns.h>

#include <cstdio>
#include <string>
#include <vector>

#include "announce.h"
#include "platform/file_names.h"

namespace quillon::escl {

namespace {

using ConstructInstanceFn = PDNS_SERVICE_INSTANCE(WINAPI*)(PCWSTR, PCWSTR, PIP4_ADDRESS, PIP6_ADDRESS, WORD,
                                                           WORD, WORD, DWORD, PCWSTR*, PCWSTR*);
using FreeInstanceFn = VOID(WINAPI*)(PDNS_SERVICE_INSTANCE);
using RegisterFn = DWORD(WINAPI*)(PDNS_SERVICE_REGISTER_REQUEST, PDNS_SERVICE_CANCEL);

// The system's answer to a request it goes on with (winerror.h's DNS_REQUEST_PENDING, which
// mingw-w64's headers lack).
constexpr DWORD kRequestPending = 9506;

// What the system's calls refer to while the service is registered. It lives on the heap, apart
// from the announcer: a completion that comes after the announcer gave up waiting for it
// still finds it.
struct Registration {
    HMODULE dnsapi = nullptr;
    FreeInstanceFn freeInstance = nullptr;
    RegisterFn deregister = nullptr;
    PDNS_SERVICE_INSTANCE instance = nullptr;
    DNS_SERVICE_REGISTER_REQUEST request{};
    HANDLE completed = nullptr;  // set by each completion
    volatile LONG ending = 0;
};

VOID WINAPI onComplete(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance) {
    auto* r = static_cast<Registration*>(context);
    if (instance != nullptr) r->freeInstance(instance);
    if (status != ERROR_SUCCESS && r->ending == 0)
        std::fprintf(
            stderr,
            "quillon-escl: discovery is off (the system refused the announcement, error %lu); serving on\n",
            static_cast<unsigned long>(status));
    SetEvent(r->completed);
}

class WindowsAnnouncer final : public Announcer {
public:
    explicit WindowsAnnouncer(Registration* r) : r_(r) {}
    ~WindowsAnnouncer() override {
        InterlockedExchange(&r_->ending, 1);
        ResetEvent(r_->completed);
        // Withdrawn on the network before the process ends; a system that never confirms it
        // keeps the registration's memory (this happens once, at the end).
        if (r_->deregister(&r_->request, nullptr) == kRequestPending &&
            WaitForSingleObject(r_->completed, 2000) != WAIT_OBJECT_0)
            return;
        r_->freeInstance(r_->instance);
        CloseHandle(r_->completed);
        FreeLibrary(r_->dnsapi);
        delete r_;
    }

private:
    Registration* r_;
};

}  // namespace

std::unique_ptr<Announcer> announce(const Announcement& announcement, std::string& why) {
    HMODULE dnsapi = LoadLibraryW(L"dnsapi.dll");
    auto function = [dnsapi](const char* name) {
        return dnsapi != nullptr ? reinterpret_cast<void*>(GetProcAddress(dnsapi, name)) : nullptr;
    };
    auto construct = reinterpret_cast<ConstructInstanceFn>(function("DnsServiceConstructInstance"));
    auto freeInstance = reinterpret_cast<FreeInstanceFn>(function("DnsServiceFreeInstance"));
    auto doRegister = reinterpret_cast<RegisterFn>(function("DnsServiceRegister"));
    auto deregister = reinterpret_cast<RegisterFn>(function("DnsServiceDeRegister"));
    if (construct == nullptr || freeInstance == nullptr || doRegister == nullptr || deregister == nullptr) {
        why = "this system has no DNS-SD service: dnsapi.dll has no DnsServiceRegister (Windows 10 on)";
        if (dnsapi != nullptr) FreeLibrary(dnsapi);
        return nullptr;
    }

    wchar_t computer[256];
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, computer, &size)) {
        why = "the computer's host name is not known";
        FreeLibrary(dnsapi);
        return nullptr;
    }
    std::wstring name = host::widen(fullServiceName(announcement));
    std::wstring host = std::wstring(computer, size) + L".local";
    std::vector<std::wstring> keys, values;
    for (const auto& [key, value] : announcement.txt) {
        keys.push_back(host::widen(key));
        values.push_back(host::widen(value));
    }
    std::vector<PCWSTR> keyPointers, valuePointers;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keyPointers.push_back(keys[i].c_str());
        valuePointers.push_back(values[i].c_str());
    }

    auto* r = new Registration;
    r->dnsapi = dnsapi;
    r->freeInstance = freeInstance;
    r->deregister = deregister;
    // No addresses given: the system answers with the host's own on each interface.
    r->instance =
        construct(name.c_str(), host.c_str(), nullptr, nullptr, static_cast<WORD>(announcement.port), 0, 0,
                  static_cast<DWORD>(keyPointers.size()), keyPointers.data(), valuePointers.data());
    r->completed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD status = ERROR_OUTOFMEMORY;
    if (r->instance != nullptr && r->completed != nullptr) {
        r->request.Version = DNS_QUERY_REQUEST_VERSION1;
        r->request.InterfaceIndex = 0;  // every interface
        r->request.pServiceInstance = r->instance;
        r->request.pRegisterCompletionCallback = &onComplete;
        r->request.pQueryContext = r;
        r->request.unicastEnabled = FALSE;
        status = doRegister(&r->request, nullptr);
    }
    if (status != kRequestPending) {
        why = "the system's DNS-SD service refused the announcement (error " + std::to_string(status) + ")";
        if (r->instance != nullptr) freeInstance(r->instance);
        if (r->completed != nullptr) CloseHandle(r->completed);
        delete r;
        FreeLibrary(dnsapi);
        return nullptr;
    }
    return std::make_unique<WindowsAnnouncer>(r);
}

}  // namespace quillon::escl
