# Fails when a C or C++ file of the project differs from what .clang-format makes of it.
#   cmake -DROOT=<project> -P check_format.cmake
find_program(CLANG_FORMAT clang-format-14)
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format-14 is not installed (scripts/install-deps.sh test installs it)")
endif()
set(sources "")
foreach(folder IN ITEMS src include emulator hosts tools twain tests bench fuzz examples)
  file(GLOB_RECURSE found "${ROOT}/${folder}/*.c" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h")
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run -Werror ${sources}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "files not formatted (run clang-format -i on them):\n${errors}")
endif()
list(LENGTH sources count)
message(STATUS "format check: ${count} files as .clang-format has them")
