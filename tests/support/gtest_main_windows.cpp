// GoogleTest's main for the Windows programs. GoogleTest's Windows threading starts a thread
// to watch the main thread at the first thread-local it uses there (a SCOPED_TRACE, a
// failure). A program whose tests take no time would exit while that thread is still being
// started, and wine crashes ending a thread in its start. So the watcher is started first,
// and the tests run once the loader has attached it.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

HANDLE threadAttached = nullptr;

void NTAPI onThreadAttach(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH && threadAttached != nullptr) SetEvent(threadAttached);
}

}  // namespace

// The loader calls the program's TLS callbacks for each thread it starts.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK quillonThreadAttach =
    onThreadAttach;

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    threadAttached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    { SCOPED_TRACE("starts the watcher"); }
    // Bounded: a GoogleTest that no longer starts a watcher must not hang here.
    WaitForSingleObject(threadAttached, 30000);
    return RUN_ALL_TESTS();
}
