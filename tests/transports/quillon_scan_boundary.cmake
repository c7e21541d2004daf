# quillon-scan over a real transport and its model of the system: -L lists every scanner by
# name, -d picks the second, and its grey and colour scans have the bytes of the same scans
# over the emulator. The adapter takes 64 KiB: the tool asks for no more lines than fit, so
# no data phase of the trace is larger.
#   -DTOOL= [-DREF_TOOL=] [-DRUNNER=] -DENV=a=b|c=d -DREF_ENV= -DFIRST= -DSECOND= -DOPENED= -DWORK=
# TOOL runs with ENV and the model, REF_TOOL (TOOL if unset) with REF_ENV over the emulator;
# FIRST and SECOND are the two scanners' names, OPENED what the trace says of the second.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" ENV "${ENV}")
string(REPLACE "|" ";" REF_ENV "${REF_ENV}")
if(NOT REF_TOOL)
  set(REF_TOOL ${TOOL})
endif()
set(model_env ${ENV} TALVEX_TRACE=${WORK}/transport.trace)

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${model_env} ${RUNNER} ${TOOL} -L
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(name ${FIRST} ${SECOND})
  set(line "device `${name}' is a EMULATED FLATBED 300 flatbed scanner")
  string(FIND "${out}" "${line}" at)
  if(NOT code EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "-L does not list '${line}' (${code}):\n${out}${err}")
  endif()
endforeach()
string(FIND "${err}" "quillon-scan: using ${FIRST} (EMULATED FLATBED 300); -d picks another" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the scanner taken without -d is not named:\n${err}")
endif()

# The last scan asks more than a call's 512 KiB of the adapter.
foreach(mode Gray Color Gray-large)
  set(scan --mode ${mode} --resolution 100 -x 50 -y 40 --format pnm)
  if(mode STREQUAL Gray-large)
    set(scan --mode Gray --resolution 300 -x 120 -y 120 --format pnm)
  endif()
  file(REMOVE ${WORK}/transport.trace)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${model_env} ${RUNNER} ${TOOL} -d ${SECOND} ${scan}
      -o ${WORK}/real-${mode}.pnm
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the ${mode} scan over the real transport failed (${code}):\n${out}${err}")
  endif()
  file(READ ${WORK}/transport.trace trace)
  string(FIND "${trace}" "opened ${OPENED} " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "-d did not pick ${OPENED}:\n${trace}")
  endif()
  string(REGEX MATCHALL "  in [0-9]+  " phases "${trace}")
  set(largest 0)
  foreach(phase ${phases})
    string(REGEX REPLACE "[^0-9]" "" bytes "${phase}")
    if(bytes GREATER largest)
      set(largest ${bytes})
    endif()
  endforeach()
  if(largest GREATER 65536 OR (mode STREQUAL Gray-large AND largest LESS 32768))
    message(FATAL_ERROR "the ${mode} scan's largest read was ${largest} bytes for an adapter of 65536")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${REF_ENV} ${RUNNER} ${REF_TOOL} ${scan}
      -o ${WORK}/emulator-${mode}.pnm
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the ${mode} scan over the emulator failed (${code}):\n${out}${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/real-${mode}.pnm ${WORK}/emulator-${mode}.pnm
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the ${mode} image over the real transport differs from the emulator's")
  endif()
endforeach()
