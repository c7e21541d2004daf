# quillon-first-light.exe under wine, where no adapter has a scanner: exit 1, and a report
# that says what failed and holds the transport's message.
#   -DWINE_RUN= -DTOOL= -DWORK=
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TALVEX_DEVICE ${WINE_RUN} ${TOOL} -o report.txt
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT code EQUAL 1)
  message(FATAL_ERROR "quillon-first-light.exe ended with ${code}, not 1")
endif()
file(READ ${WORK}/report.txt report)
foreach(line "system: Windows" "1. finding the scanner: FAILED - the system lists no SCSI scanner"
    "2. identification and readiness: FAILED - QUILLON_STATUS_TRANSPORT_FAILURE (-1004)"
    "Something failed" "TALVEX32: no SCSI scanner found")
  string(FIND "${report}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the report does not say '${line}':\n${report}")
  endif()
endforeach()
