# A PE file of the release kit: its version resource (and, for a program, its application
# manifest), and its debug data split off after the link, so that bin/ holds the very
# stripped file the tests run and the zip ships, with NAME.debug beside it for the symbols zip.
#   quillon_kit_binary(target file-name description)
function(quillon_kit_binary target file description)
  get_target_property(type ${target} TYPE)
  get_filename_component(QUILLON_RC_NAME ${file} NAME_WE)
  set(QUILLON_RC_FILE ${file})
  set(QUILLON_RC_DESCRIPTION ${description})
  set(QUILLON_RC_MANIFEST "")
  if(type STREQUAL EXECUTABLE)
    set(QUILLON_RC_FILE_TYPE VFT_APP)
    # Resource 1 of type 24: the manifest the loader reads at process start.
    set(QUILLON_RC_MANIFEST "1 24 \"${QUILLON_ROOT}/cmake/program.manifest\"")
  else()
    set(QUILLON_RC_FILE_TYPE VFT_DLL)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${QUILLON_ROOT}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(type STREQUAL EXECUTABLE)
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${QUILLON_ROOT}/cmake/program.manifest)
  endif()

  # The debug link records the debug file's bare name, found beside the binary.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_STRIP} --strip-all ${file}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
  set_property(TARGET ${target} PROPERTY QUILLON_DEBUG_FILE $<TARGET_FILE_DIR:${target}>/${file}.debug)
endfunction()
