# quillon-first-light against the sg model: its report must hold each of REPORT's regular
# expressions (|-separated), and the program must end with CODE.
#   -DTOOL= -DMODEL_LIB= -DWORK= -DCODE= -DREPORT= [-DENV=NAME=VALUE|...]
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" extra "${ENV}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TALVEX_DEVICE --unset=TALVEX_TRACE
    LD_PRELOAD=${MODEL_LIB} ASAN_OPTIONS=verify_asan_link_order=0 "SGMODEL_SETTINGS=warmup-ms=1500" ${extra}
    ${TOOL} -o ${WORK}/report.txt
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT code EQUAL CODE)
  message(FATAL_ERROR "quillon-first-light ended with ${code}, not ${CODE}")
endif()
file(READ ${WORK}/report.txt report)
string(REPLACE "|" ";" wanted "${REPORT}")
foreach(line IN LISTS wanted)
  if(NOT report MATCHES "${line}")
    message(FATAL_ERROR "the report does not say '${line}':\n${report}")
  endif()
endforeach()
