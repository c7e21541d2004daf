# On a compile for anything but 32-bit x86 the header stops with its one #error, not a page
# of layout failures.   cmake -DCC=<compiler> -DINCLUDE=<include dir> -DWORK=<dir> -P ...
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/host64.c "#include \"quillon.h\"\nint main(void) { return 0; }\n")
foreach(language c c++)
  execute_process(COMMAND ${CC} -m64 -x ${language} -fsyntax-only -I${INCLUDE} ${WORK}/host64.c
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX MATCHALL "error:" errors "${output}")
  list(LENGTH errors count)
  if(result EQUAL 0 OR NOT count EQUAL 1 OR NOT output MATCHES "32-bit x86 only")
    message(FATAL_ERROR "a 64-bit ${language} compile gave ${count} errors, not the header's one:\n${output}")
  endif()
endforeach()
message(STATUS "a 64-bit compile stops at the header's #error")
