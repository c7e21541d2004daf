// The calling convention of the exports and of the transport: the callee pops its arguments.
#pragma once

#if defined(_WIN32)
#define QUILLON_STDCALL __stdcall
#elif defined(__i386__)
#define QUILLON_STDCALL __attribute__((stdcall))
#else
#define QUILLON_STDCALL
#endif
