# The kit's example beside a transport that exports only ordinals 2 and 3 and answers no more
# than an identification: it loads, identifies the scanner and stops at the first refused
# command with its status, not with a loader's failure.
#   cmake -DWINE_RUN=<wine-run> -DPROGRAM=<scan_example.exe> -DDIR=<fake transport's folder>
file(COPY ${PROGRAM} DESTINATION ${DIR})
get_filename_component(name ${PROGRAM} NAME)
execute_process(COMMAND ${WINE_RUN} ${DIR}/${name} WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT out MATCHES "scanner model 21" OR NOT out MATCHES "failed with status -?[0-9]+")
  message(FATAL_ERROR "the example beside an ordinals-only transport: exit ${rc}\n${out}\n${err}")
endif()
message(STATUS "the example gives its status beside an ordinals-only transport:\n${out}")
