# The Windows version resource: file and product version from the project's VERSION, and a
# description, in Explorer's properties of each DLL.
function(quillon_version_resource target file description)
  get_filename_component(QUILLON_RC_NAME ${file} NAME_WE)
  set(QUILLON_RC_FILE ${file})
  set(QUILLON_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${QUILLON_ROOT}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
