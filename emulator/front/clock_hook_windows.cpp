// On Windows the driver reads GetTickCount and sleeps with Sleep through its import table; in
// simulated time those two entries of the calling module are pointed at a virtual tick count
// that moves on 1 ms per reading, so that every poll ends after as many readings as it has
// milliseconds, and at a sleep that moves it on by the time asked instead of sleeping.
#include <windows.h>

#include <cstring>

#include "clock_hook.h"

namespace talvex::front {

namespace {

SimulatedClock* virtualClock = nullptr;

DWORD WINAPI virtualTickCount() {
    // The time is read before it moves on, so a clock at 5000 us gives 5, and the next reading 6.
    const auto now = static_cast<DWORD>(virtualClock->nowUs() / 1000);
    virtualClock->advanceUs(1000);
    return now;
}

VOID WINAPI virtualSleep(DWORD milliseconds) {
    virtualClock->advanceUs(static_cast<std::uint64_t>(milliseconds) * 1000);
}

// A KERNEL32 function the driver imports, its virtual stand-in, and the system's entry that
// the slot held before it was pointed at the stand-in.
struct HookedImport {
    const char* name;
    ULONG_PTR hook;
    ULONG_PTR system;
};

HookedImport hookedImports[] = {{"GetTickCount", reinterpret_cast<ULONG_PTR>(&virtualTickCount), 0},
                                {"Sleep", reinterpret_cast<ULONG_PTR>(&virtualSleep), 0}};

// The import table slot of KERNEL32's function `hooked.name` in `module`, or null.
ULONG_PTR* importSlot(HMODULE module, const HookedImport& hooked) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    const auto kernelEntry =
        reinterpret_cast<ULONG_PTR>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), hooked.name));
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0;
         ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "KERNEL32.dll") != 0) continue;
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        const auto* names = d->OriginalFirstThunk != 0
                                ? reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk)
                                : nullptr;
        for (; slot->u1.Function != 0; ++slot, names = names ? names + 1 : nullptr) {
            bool match = slot->u1.Function == kernelEntry || slot->u1.Function == hooked.hook;
            if (names != nullptr && !IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                match = std::strcmp(reinterpret_cast<const char*>(byName->Name), hooked.name) == 0;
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
    if (caller == nullptr || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                 static_cast<LPCWSTR>(caller), &module))
        return;
    if (clock != nullptr) virtualClock = clock;
    for (HookedImport& hooked : hookedImports) {
        ULONG_PTR* slot = importSlot(module, hooked);
        if (slot == nullptr) continue;
        if (*slot != hooked.hook) hooked.system = *slot;
        if (clock != nullptr) {
            patch(slot, hooked.hook);
        } else if (hooked.system != 0) {
            patch(slot, hooked.system);
        }
    }
}

}  // namespace talvex::front
