# A host toolchain as other Windows compilers build: clang in MSVC mode and lld-link, no C
# runtime, KERNEL32 from mingw's import library. Found, not required: the tests that use it
# say what is missing (scripts/install-deps.sh test installs it).
find_program(QUILLON_MSVC_CC NAMES clang-14 clang)
find_program(QUILLON_MSVC_LINK NAMES lld-link-14 lld-link)
find_library(QUILLON_MSVC_KERNEL32 NAMES libkernel32.a)
set(QUILLON_MSVC_CFLAGS --target=i686-pc-windows-msvc -ffreestanding -O2 -Wall -Wextra -Werror)
set(QUILLON_MSVC_LDFLAGS /subsystem:console /nodefaultlib /safeseh:no)
if(QUILLON_MSVC_CC AND QUILLON_MSVC_LINK AND QUILLON_MSVC_KERNEL32 AND QUILLON_MSVC_IMPORT_LIB)
  set(QUILLON_MSVC_MODE ON)
else()
  set(QUILLON_MSVC_MODE OFF)
  message(STATUS "No MSVC-mode host toolchain (clang-14, lld-link-14, llvm-dlltool-14): its tests will fail")
endif()

# A test that fails saying what is missing, where the toolchain is not there.
function(quillon_msvc_missing_test name)
  add_test(NAME ${name} COMMAND sh -c
    "echo 'needs clang-14, lld-link-14 and llvm-dlltool-14: run scripts/install-deps.sh test' >&2; exit 1")
endfunction()
