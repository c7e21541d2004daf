// The device transport, TALVEX32: ordinal 2 executes one command, ordinal 3 attaches.
#pragma once

#include <cstdint>

#include "platform/calling_convention.h"

// The module imports the transport from TALVEX32.dll; the tests' copy of the core is linked
// with a transport of their own (QUILLON_TRANSPORT_LINKED_IN) and imports nothing.
#if defined(_WIN32) && !defined(QUILLON_TRANSPORT_LINKED_IN)
#define QUILLON_TRANSPORT_IMPORT __declspec(dllimport)
#else
#define QUILLON_TRANSPORT_IMPORT
#endif

extern "C" {
QUILLON_TRANSPORT_IMPORT std::uint32_t QUILLON_STDCALL transportExecute(void* slot, void* dataIn,
                                                                        void* dataOut);
QUILLON_TRANSPORT_IMPORT std::uint32_t QUILLON_STDCALL transportAttach(void* words);
}
