# One scan over the SCSI generic transport and the device model, against the same scan over
# the emulator transport.
#   -DHOST= -DKIND= -DMODEL= -DSG_DIR= -DWORK=   the host, the scan kind, the model library,
#                                               the sg transport's folder, a folder of the test's own
#   -DSETTINGS=   the emulator's settings (both runs)
#   -DFAULTS= -DENV=   SGMODEL_FAULTS, and further NAME=VALUE items (|-separated) for the sg run
#   -DSTATUS=     the first scan over sg must end with this status; then one that works
#   -DNO_RETRY=1  only that first scan
#   -DOUTPUT= -DLOG=   regular expressions (|-separated lists for LOG) that the sg run's output
#                      and its SG_IO log must match; -DNOT_LOG= one they must not
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" extra "${ENV}")

set(args ${KIND} ${WORK}/sg.raw)
if(NO_RETRY)
  set(args ${KIND} - ${STATUS})
elseif(DEFINED STATUS)
  list(APPEND args ${STATUS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TALVEX_SETTINGS --unset=TALVEX_DEVICE
    LD_LIBRARY_PATH=${SG_DIR} LD_PRELOAD=${MODEL} "SGMODEL_SETTINGS=${SETTINGS}" "SGMODEL_FAULTS=${FAULTS}"
    SGMODEL_LOG=${WORK}/sg_io.log ASAN_OPTIONS=verify_asan_link_order=0 ${extra} ${HOST} ${args}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the scan over the sg transport failed (${code})")
endif()
if(DEFINED OUTPUT AND NOT "${out}${err}" MATCHES "${OUTPUT}")
  message(FATAL_ERROR "the output does not say: ${OUTPUT}")
endif()
file(READ ${WORK}/sg_io.log log)
string(REPLACE "|" ";" wanted "${LOG}")
foreach(line IN LISTS wanted)
  if(NOT log MATCHES "${line}")
    message(FATAL_ERROR "no SG_IO like '${line}' in:\n${log}")
  endif()
endforeach()
if(DEFINED NOT_LOG AND log MATCHES "${NOT_LOG}")
  message(FATAL_ERROR "an SG_IO like '${NOT_LOG}' in:\n${log}")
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
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TALVEX_SETTINGS=${reference_settings}" --unset=LD_PRELOAD
    ${HOST} ${KIND} ${WORK}/emulator.raw
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the scan over the emulator transport failed (${code}):\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/sg.raw ${WORK}/emulator.raw RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "the sg transport's image differs from the emulator transport's")
endif()
