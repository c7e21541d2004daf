# quillon-scan.exe under wine and the Linux quillon-scan give the same bytes for the same
# command: the emulator's page and the tool render alike on both builds, the TIFF, PNG and PDF
# writers, the same code over the same zlib on both, write alike in every mode, and so does
# JPEG, the same libjpeg-turbo on both (Debian's library; on Windows its Debian source). Run as
#   cmake -DWINE_RUN=... -DTOOL=.../quillon-scan.exe -DLINUX_TOOL=.../quillon-scan -DWORK=<folder>
#         -DDOCUMENT=<a PNM file> -P win32_same_bytes.cmake
if(NOT EXISTS "${LINUX_TOOL}")
  message(STATUS "no Linux quillon-scan at ${LINUX_TOOL}: build the linux-i686 preset first")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(cases
  "--model 600 --mode Gray --resolution 75"
  "--model 600 --mode Gray --resolution 100"
  "--model 600 --mode Color --resolution 600 -l 20 -t 180 -x 60 -y 60"
  "--mode Gray --resolution 75"
  "--mode Color --resolution 100"
  "--mode Gray --resolution 300 --midpoint 90 -x 100 -y 100"
  "--mode Halftone --halftone 3 --resolution 150 -x 80 -y 80"
  "--mode Color --resolution 150 --document ${DOCUMENT} --document-dpi 100")
set(formatted_cases
  "--mode Lineart --resolution 150 -x 80 -y 80 --format tiff"
  "--mode Halftone --halftone 3 --resolution 150 -x 80 -y 80 --format tiff"
  "--mode Gray --resolution 100 --format tiff"
  "--mode Gray --depth 16 --resolution 75 -x 60 -y 60 --format tiff"
  "--mode Color --resolution 100 --format tiff"
  "--mode Color --resolution 100 --format tiff --tiff-planar"
  "--mode Color --depth 16 --resolution 75 -x 60 -y 60 --format tiff --tiff-planar"
  "--mode Halftone --halftone 3 --resolution 150 -x 80 -y 80 --format png"
  "--mode Color --resolution 100 --format png"
  "--mode Lineart --resolution 150 -x 80 -y 80 --format pdf"
  "--mode Color --depth 16 --resolution 75 -x 60 -y 60 --format pdf"
  "--mode Gray --resolution 100 --format jpeg"
  "--mode Color --resolution 100 --format jpeg --jpeg-quality 90"
  "--mode Halftone --halftone 3 --resolution 150 -x 80 -y 80 --format jpeg"
  "--mode Color --depth 16 --resolution 75 -x 60 -y 60 --format jpeg")
foreach(case IN LISTS cases)
  list(APPEND formatted_cases "${case} --format pnm")
endforeach()
set(n 0)
foreach(case IN LISTS formatted_cases)
  math(EXPR n "${n} + 1")
  separate_arguments(args UNIX_COMMAND "${case}")
  execute_process(COMMAND "${LINUX_TOOL}" ${args} --force-format -o "${WORK}/${n}-linux.out"
    RESULT_VARIABLE linux_exit ERROR_VARIABLE linux_err)
  execute_process(COMMAND "${WINE_RUN}" "${TOOL}" ${args} --force-format -o "${WORK}/${n}-windows.out"
    RESULT_VARIABLE windows_exit ERROR_VARIABLE windows_err)
  if(NOT linux_exit EQUAL 0 OR NOT windows_exit EQUAL 0)
    message(FATAL_ERROR "${case}: exit ${linux_exit} on Linux, ${windows_exit} on Windows\n${linux_err}${windows_err}")
  endif()
  file(SHA256 "${WORK}/${n}-linux.out" linux_hash)
  file(SHA256 "${WORK}/${n}-windows.out" windows_hash)
  if(NOT linux_hash STREQUAL windows_hash)
    message(FATAL_ERROR "${case}: the Windows build wrote other bytes than the Linux one")
  endif()
endforeach()
message(STATUS "quillon-scan.exe and quillon-scan: the same bytes in ${n} scans")
