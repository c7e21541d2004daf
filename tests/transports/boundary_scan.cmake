# One scan over a real transport with a model of the system's SCSI interface behind it,
# against the same scan over the emulator transport.
#   -DHOST=       the host over the real transport and the model
#   -DREF_HOST=   the host over the emulator transport (default HOST)
#   -DRUNNER=     what runs a host (scripts/wine-run for Windows programs; default none)
#   -DMODEL=      the model's environment prefix: SGMODEL (Linux) or SCSIMODEL (Windows)
#   -DBOUNDARY_ENV=  NAME=VALUE items (|-separated) that put the model in place
#   -DKIND= -DWORK=  the scan kind, and a folder of the test's own
#   -DSETTINGS=   the emulator's settings (both runs)
#   -DFAULTS= -DENV=   the model's faults, and further NAME=VALUE items for the model's run
#   -DSTATUS=     the first scan over the model must end with this status; then one that works
#   -DNO_RETRY=1  only that first scan
#   -DOUTPUT= -DLOG=   regular expressions (|-separated lists for LOG) that the model run's
#                      output and its command log must match; -DNOT_LOG= one they must not
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" extra "${BOUNDARY_ENV}|${ENV}")
if(NOT DEFINED REF_HOST)
  set(REF_HOST ${HOST})
endif()

set(args ${KIND} ${WORK}/real.raw)
if(NO_RETRY)
  set(args ${KIND} - ${STATUS})
elseif(DEFINED STATUS)
  list(APPEND args ${STATUS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TALVEX_SETTINGS --unset=TALVEX_DEVICE
    "${MODEL}_SETTINGS=${SETTINGS}" "${MODEL}_FAULTS=${FAULTS}" ${MODEL}_LOG=${WORK}/commands.log ${extra}
    ${RUNNER} ${HOST} ${args}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the scan over the real transport failed (${code})")
endif()
if(DEFINED OUTPUT AND NOT "${out}${err}" MATCHES "${OUTPUT}")
  message(FATAL_ERROR "the output does not say: ${OUTPUT}")
endif()
file(READ ${WORK}/commands.log log)
string(REPLACE "|" ";" wanted "${LOG}")
foreach(line IN LISTS wanted)
  if(NOT log MATCHES "${line}")
    message(FATAL_ERROR "no command like '${line}' in:\n${log}")
  endif()
endforeach()
if(DEFINED NOT_LOG AND log MATCHES "${NOT_LOG}")
  message(FATAL_ERROR "a command like '${NOT_LOG}' in:\n${log}")
endif()
if(NO_RETRY)
  return()
endif()

# The emulator's own fault rules apply over both transports; those that end the first scan
# are left out of the reference, which is a clean scan.
set(reference_settings "${SETTINGS}")
if(DEFINED STATUS)
  string(REGEX REPLACE "fault=[^;]*" "" reference_settings "${SETTINGS}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TALVEX_SETTINGS=${reference_settings}" --unset=TALVEX_DEVICE
    ${RUNNER} ${REF_HOST} ${KIND} ${WORK}/emulator.raw
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the scan over the emulator transport failed (${code}):\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/real.raw ${WORK}/emulator.raw RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "the real transport's image differs from the emulator transport's")
endif()
