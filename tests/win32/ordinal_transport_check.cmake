# quillon-scan.exe beside a transport that exports only ordinals 2 and 3, as every real one
# does: it imports nothing of TALVEX32.dll, loads, identifies the scanner, and says under -v
# what it goes without.
#   cmake -DWINE_RUN=<wine-run> -DOBJDUMP=<objdump> -DTOOL=<quillon-scan.exe> -DDIR=<fake transport's folder>
execute_process(COMMAND ${OBJDUMP} -p ${TOOL} OUTPUT_VARIABLE imports RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${TOOL}")
endif()
string(TOUPPER "${imports}" upper)
if(upper MATCHES "DLL NAME: TALVEX32.DLL")
  message(FATAL_ERROR "quillon-scan.exe imports from TALVEX32.dll:\n${imports}")
endif()

file(COPY ${TOOL} DESTINATION ${DIR})
get_filename_component(name ${TOOL} NAME)
execute_process(COMMAND ${WINE_RUN} ${DIR}/${name} -v -L WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "300-dpi class \\(model 0x50|300-dpi class \\(driver model number 21\\)")
  message(FATAL_ERROR "quillon-scan.exe -v -L beside an ordinals-only transport: exit ${rc}\n${out}\n${err}")
endif()
foreach(function talvexConfigure talvexLastError talvexSettingsHelp talvexTakesWideSamples talvexModelCode
    talvexTraceError)
  if(NOT err MATCHES "the transport has no ${function}")
    message(FATAL_ERROR "no note that ${function} is missing:\n${err}")
  endif()
endforeach()
message(STATUS "quillon-scan.exe runs beside an ordinals-only transport:\n${out}")
