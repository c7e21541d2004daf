# Puts QUILLON.ds where wine's TWAIN manager looks for sources, in a wine prefix of the tests'
# own: the manager tries only C:\windows\twain_32\sane.ds and gphoto2.ds, so the source takes
# the first slot (the tests override that DLL as native and turn the second off), and the
# driver and the emulator's transport go beside it (found through WINEPATH). Run as
#   cmake -DWINE_RUN=... -DPREFIX=... -DSOURCE=QUILLON.ds -DDRIVER=QUILLON32.dll -DTRANSPORT=TALVEX32.dll
#         -P install_source.cmake
set(slot "${PREFIX}/drive_c/windows/twain_32")
if(NOT EXISTS "${PREFIX}/drive_c/windows/system32")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "QUILLON_WINEPREFIX=${PREFIX}" "${WINE_RUN}" wineboot -i
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wineboot in ${PREFIX}: ${result}")
  endif()
endif()
file(MAKE_DIRECTORY "${slot}")
file(COPY_FILE "${SOURCE}" "${slot}/sane.ds" ONLY_IF_DIFFERENT)
foreach(dll "${DRIVER}" "${TRANSPORT}")
  get_filename_component(name "${dll}" NAME)
  file(COPY_FILE "${dll}" "${slot}/${name}" ONLY_IF_DIFFERENT)
endforeach()
message(STATUS "QUILLON.ds installed in ${slot}")
