// On Windows the driver reads GetTickCount through its import table; in simulated time that
// one entry of the calling module is pointed at a virtual tick count that moves on 1 ms per
// reading, so that every busy wait ends after as many readings as it has milliseconds.
#include <windows.h>

#include <cstring>

#include "clock_hook.h"

namespace talvex::front {

namespace {

// Must be set before any slot points at virtualTickCount, which uses it without a null check.
SimulatedClock* virtualClock = nullptr;
// The slot's value from before the hook went in; 0 means nothing has been saved yet.
ULONG_PTR systemTickCount = 0;

DWORD WINAPI virtualTickCount() {
    // The time is read before it moves on, so a clock at 5000 us gives 5, and the next reading 6.
    const auto now = static_cast<DWORD>(virtualClock->nowUs() / 1000);
    virtualClock->advanceUs(1000);
    return now;
}

// The import table slot of KERNEL32's GetTickCount in `module`, or null.
ULONG_PTR* tickCountSlot(HMODULE module) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    const auto kernelTickCount =
        reinterpret_cast<ULONG_PTR>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount"));
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0;
         ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "KERNEL32.dll") != 0) continue;
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        // The loader overwrites the FirstThunk entries with addresses, so the names survive only
        // in the OriginalFirstThunk table, which runs parallel to it.
        const auto* names = d->OriginalFirstThunk != 0
                                ? reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk)
                                : nullptr;
        for (; slot->u1.Function != 0; ++slot, names = names ? names + 1 : nullptr) {
            // Comparing addresses serves imports without a name; the second test finds a slot that
            // is already hooked. Where a name exists, its result replaces this one.
            bool match = slot->u1.Function == kernelTickCount ||
                         slot->u1.Function == reinterpret_cast<ULONG_PTR>(&virtualTickCount);
            if (names != nullptr && !IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                match = std::strcmp(reinterpret_cast<const char*>(byName->Name), "GetTickCount") == 0;
            }
            if (match) return reinterpret_cast<ULONG_PTR*>(&slot->u1.Function);
        }
    }
    return nullptr;
}

void patch(ULONG_PTR* slot, ULONG_PTR value) {
    DWORD old = 0;
    // Import tables are often mapped read-only; if the page cannot be made writable, the slot
    // keeps its value.
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

}  // namespace

void bindDriverClock(SimulatedClock* clock, void* caller) {
    HMODULE module = nullptr;
    // The module handle is looked up from an address inside it, without adding a reference, so
    // there is none to release.
    if (caller == nullptr || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                 static_cast<LPCWSTR>(caller), &module))
        return;
    ULONG_PTR* slot = tickCountSlot(module);
    if (slot == nullptr) return;
    const auto hook = reinterpret_cast<ULONG_PTR>(&virtualTickCount);
    // Binding again while hooked must not save the hook as the system's function, or unbinding
    // would put the hook back.
    if (*slot != hook) systemTickCount = *slot;
    if (clock != nullptr) {
        // The clock goes in before the patch, because the driver can call the hook as soon as the
        // slot changes.
        virtualClock = clock;
        patch(slot, hook);
    } else if (systemTickCount != 0) {
        patch(slot, systemTickCount);
    }
}

}  // namespace talvex::front
