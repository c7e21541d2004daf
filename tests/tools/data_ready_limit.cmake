# The 60-second data-ready limit, the same on both builds: quillon-scan (under wine when
# WINE_RUN is given) scans when the emulated scanner needs 59 s, and reports -1002 at 61 s.
#   cmake [-DWINE_RUN=...] -DTOOL=<quillon-scan> -DWORK=<folder> -P data_ready_limit.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(case "59000;0" "61000;4")
  list(GET case 0 ms)
  list(GET case 1 expected)
  execute_process(COMMAND ${WINE_RUN} "${TOOL}" -q -x 5 -y 5 --emulator "data-ready-ms=${ms}" -o page.pnm
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE exit_code ERROR_VARIABLE err)
  if(NOT exit_code EQUAL expected)
    message(FATAL_ERROR "data-ready-ms=${ms}: exit ${exit_code}, expected ${expected}\n${err}")
  endif()
  if(expected EQUAL 4 AND NOT err MATCHES "QUILLON_STATUS_DATA_TIMEOUT \\(-1002\\)")
    message(FATAL_ERROR "data-ready-ms=${ms} said: ${err}")
  endif()
endforeach()
