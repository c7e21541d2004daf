# find_package(Quillon): the imported target Quillon::quillon32, the driver DLL with its
# header and the import library the compiler links: quillon32.lib for MSVC and compilers in
# its mode (clang-cl, clang --target=*-msvc), libquillon32.a for MinGW.
get_filename_component(_quillon_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET Quillon::quillon32)
  add_library(Quillon::quillon32 SHARED IMPORTED)
  if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    set(_quillon_implib "${_quillon_root}/lib/quillon32.lib")
  else()
    set(_quillon_implib "${_quillon_root}/lib/libquillon32.a")
  endif()
  set_target_properties(Quillon::quillon32 PROPERTIES
    IMPORTED_LOCATION "${_quillon_root}/bin/QUILLON32.dll"
    IMPORTED_IMPLIB "${_quillon_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_quillon_root}/include")
  unset(_quillon_implib)
endif()
set(Quillon_INCLUDE_DIR "${_quillon_root}/include")
unset(_quillon_root)
