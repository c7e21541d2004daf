# quillon-scan over the sg transport and its model: -L lists every scanner by name, -d picks
# one, and its grey and colour scans have the bytes of the same scans over the emulator.
# A transport that names its largest transfer gets no larger read.
#   -DTOOL= -DSG_DIR= -DMODEL_LIB= -DWORK=
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(sg_env LD_LIBRARY_PATH=${SG_DIR} LD_PRELOAD=${MODEL_LIB} ASAN_OPTIONS=verify_asan_link_order=0 SGMODEL_MAX_BYTES=65536
  SGMODEL_DEVICES=3:6@2:0:4:0,5:6@1:0:2:0 TALVEX_TRACE=${WORK}/transport.trace)

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${sg_env} ${TOOL} -L
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(line "device `quillon:sg:/dev/sg3' is a EMULATED FLATBED 300 flatbed scanner"
    "device `quillon:sg:/dev/sg5' is a EMULATED FLATBED 300 flatbed scanner")
  string(FIND "${out}" "${line}" at)
  if(NOT code EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "-L does not list '${line}' (${code}):\n${out}${err}")
  endif()
endforeach()
if(NOT err MATCHES "quillon-scan: using quillon:sg:/dev/sg3 \\(EMULATED FLATBED 300\\); -d picks another")
  message(FATAL_ERROR "the scanner taken without -d is not named:\n${err}")
endif()

# The last scan asks more than a call's 512 KiB of an adapter that takes 64 KiB: the tool
# asks for no more lines than fit.
foreach(mode Gray Color Gray-large)
  set(scan --mode ${mode} --resolution 100 -x 50 -y 40 --format pnm)
  if(mode STREQUAL Gray-large)
    set(scan --mode Gray --resolution 300 -x 120 -y 120 --format pnm)
  endif()
  file(REMOVE ${WORK}/transport.trace)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${sg_env} ${TOOL} -d quillon:sg:/dev/sg5 ${scan} -o ${WORK}/sg-${mode}.pnm
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the ${mode} scan over sg failed (${code}):\n${out}${err}")
  endif()
  file(READ ${WORK}/transport.trace trace)
  if(NOT trace MATCHES "opened /dev/sg5 ")
    message(FATAL_ERROR "-d did not pick /dev/sg5:\n${trace}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_PRELOAD --unset=TALVEX_SETTINGS ${TOOL} ${scan}
      -o ${WORK}/emulator-${mode}.pnm
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the ${mode} scan over the emulator failed (${code}):\n${out}${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/sg-${mode}.pnm ${WORK}/emulator-${mode}.pnm
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the ${mode} image over sg differs from the emulator's")
  endif()
endforeach()
