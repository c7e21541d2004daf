# quillon-scan.exe under wine, beside the Windows DLLs: a small colour scan as PNG and PNM,
# lineart as TIFF, a refused value, interruptions by SIGINT and SIGTERM (and a second SIGINT),
# a JPEG, a PDF, names outside the code page and names Windows cannot hold. Run as
#   cmake -DWINE_RUN=... -DTOOL=.../quillon-scan.exe -DWORK=<folder> -P win32_scan_check.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(scan expected_exit)
  execute_process(COMMAND "${WINE_RUN}" "${TOOL}" ${ARGN}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT exit_code EQUAL expected_exit)
    message(FATAL_ERROR "quillon-scan ${ARGN}: exit ${exit_code}, expected ${expected_exit}\n${out}${err}")
  endif()
  set(last_err "${err}" PARENT_SCOPE)
endfunction()

function(expect_hex file offset length expected what)
  file(READ "${WORK}/${file}" hex OFFSET ${offset} LIMIT ${length} HEX)
  if(NOT hex STREQUAL "${expected}")
    message(FATAL_ERROR "${file}: ${what} is ${hex}, expected ${expected}")
  endif()
endfunction()

# 1 by 1 inch at 60 dpi: 60 x 60 pixels.
scan(0 --mode Color --resolution 60 -x 25.4 -y 25.4 -o colour.png)
expect_hex(colour.png 0 8 "89504e470d0a1a0a" "the signature")
expect_hex(colour.png 8 8 "0000000d49484452" "the IHDR chunk")
expect_hex(colour.png 16 10 "0000003c0000003c0802" "width, height, depth and colour type")
# pHYs follows IHDR: 60 dpi is 2362 pixels per metre (0x93a).
expect_hex(colour.png 33 17 "00000009704859730000093a0000093a01" "pHYs")

scan(0 --mode Color --resolution 60 -x 25.4 -y 25.4 -o colour.ppm)
file(READ "${WORK}/colour.ppm" head LIMIT 32)
if(NOT head STREQUAL "P6\n# quillon-scan, 60 dpi\n60 60\n")
  message(FATAL_ERROR "colour.ppm header: ${head}")
endif()
file(SIZE "${WORK}/colour.ppm" size)
if(NOT size EQUAL 10836)  # the header's 36 bytes, then 60 x 60 x 3
  message(FATAL_ERROR "colour.ppm is ${size} bytes")
endif()

scan(0 --mode Lineart -x 25.4 -y 25.4 -o lines.tif)
expect_hex(lines.tif 0 4 "49492a00" "the TIFF header")

scan(2 --resolution 301 -o refused.png)
if(NOT last_err MATCHES "--resolution 301 is not offered")
  message(FATAL_ERROR "refusal said: ${last_err}")
endif()
scan(130 --mode Color --resolution 60 --interrupt-after 100 -o stopped.png)
scan(143 --resolution 60 --interrupt-after 10:TERM -o stopped.png)
# A second Ctrl-C while the first is heeded ends the tool by the C runtime's default (exit 3);
# the temporary file goes first all the same.
scan(3 --mode Color --resolution 60 --interrupt-after 100:INT,INT -o stopped.png)

# JPEG through the libjpeg-turbo linked in: JFIF, density in dots per inch (unit 1, 60 by 60).
scan(0 --mode Color --resolution 60 -x 25.4 -y 25.4 -o page.jpg)
expect_hex(page.jpg 0 4 "ffd8ffe0" "the start of image and JFIF marker")
expect_hex(page.jpg 13 5 "01003c003c" "the density")
# PDF is the tool's own writer on both builds; the recorded resolution is the true one.
scan(0 --resolution 100 -x 25.4 -y 25.4 -o page.pdf)
expect_hex(page.pdf 0 8 "255044462d312e35" "the PDF header")
if(NOT last_err MATCHES "99 dpi \\(asked 100\\)")
  message(FATAL_ERROR "the summary line said: ${last_err}")
endif()

# NUL is the null device in any folder and with any extension: written straight, not replaced.
scan(0 --resolution 60 -x 25.4 -y 25.4 -o NUL)
scan(0 --resolution 60 -x 25.4 -y 25.4 -o nul.png)
# A read-only file is refused before the scan, as writing into it would be, and stays as it was.
file(WRITE "${WORK}/kept.png" "old")
file(CHMOD "${WORK}/kept.png" PERMISSIONS OWNER_READ)
scan(5 --resolution 60 -x 25.4 -y 25.4 -o kept.png)
if(NOT last_err MATCHES "cannot write kept.png: Permission denied")
  message(FATAL_ERROR "a read-only file: ${last_err}")
endif()
file(READ "${WORK}/kept.png" kept)
file(CHMOD "${WORK}/kept.png" PERMISSIONS OWNER_READ OWNER_WRITE)
if(NOT kept STREQUAL "old")
  message(FATAL_ERROR "the read-only file was replaced")
endif()
file(REMOVE "${WORK}/kept.png")

# Names outside the ANSI code page, through the wide API (wine keeps them as UTF-8 here): each
# file under its own name, never a best-fit one such as Omega.png, a page read by such a name,
# and the names readable in the messages.
function(scan_utf8 name)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 "${WINE_RUN}" "${TOOL}" ${ARGN}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE exit_code ERROR_VARIABLE err)
  if(NOT exit_code EQUAL 0 OR NOT EXISTS "${WORK}/${name}" OR NOT err MATCHES "wrote ${name} ")
    message(FATAL_ERROR "quillon-scan ${ARGN}: exit ${exit_code}, ${name} there: ${err}")
  endif()
endfunction()
foreach(name "Ωmega.png" "日本.png" "€uro.png")
  scan_utf8(${name} --resolution 60 -x 25.4 -y 25.4 -o ${name})
endforeach()
scan_utf8("日本doc.pnm" --resolution 60 -x 25.4 -y 25.4 --document "日本.png" -o "日本doc.pnm")
file(READ "${WORK}/日本doc.pnm" head LIMIT 2)
if(EXISTS "${WORK}/Omega.png" OR NOT head MATCHES "^P5")
  message(FATAL_ERROR "a best-fit name was written, or the page by a wide name was not read")
endif()
# A pattern file by such a name is read as well.
file(WRITE "${WORK}/模様.txt" "0 8 2 10\n12 4 14 6\n3 11 1 9\n15 7 13 5\n")
scan_utf8(pattern.tif --resolution 60 -x 25.4 -y 25.4 --halftone "模様.txt" -o pattern.tif)
# So is an ICC profile, embedded as PNG's iCCP chunk right after IHDR and pHYs. Its header
# alone: the size 132, the version, class scnr, space GRAY, PCS XYZ, the signature acsp.
execute_process(COMMAND printf "\\000\\000\\000\\204\\000\\000\\000\\000\\004\\000\\000\\000scnrGRAYXYZ %012dacsp%092d" 0 0
  OUTPUT_FILE "${WORK}/色.icc")
scan_utf8(profiled.png --resolution 60 -x 25.4 -y 25.4 -i "色.icc" -o profiled.png)
expect_hex(profiled.png 58 4 "69434350" "the iCCP chunk")
file(REMOVE "${WORK}/色.icc" "${WORK}/profiled.png")
file(REMOVE "${WORK}/Ωmega.png" "${WORK}/日本.png" "${WORK}/€uro.png" "${WORK}/日本doc.pnm" "${WORK}/模様.txt"
  "${WORK}/pattern.tif")

# Names Windows cannot hold as files are refused before the scan; NUL stays the null device.
foreach(name "a*b.png" "what?.png" "con.png" "COM3" "lpt1.tif")
  scan(5 --resolution 60 -x 25.4 -y 25.4 -o ${name})
  if(NOT last_err MATCHES "cannot write .*: a Windows file name cannot hold")
    message(FATAL_ERROR "${name}: ${last_err}")
  endif()
endforeach()

# An existing file is replaced (ReplaceFileW); a temporary file a dead run left is removed.
file(WRITE "${WORK}/replaced.png" "old")
file(WRITE "${WORK}/.quillon-scan-999999-deadbeef.part" "left by a run that died")
scan(0 --resolution 60 -x 25.4 -y 25.4 -o replaced.png)
expect_hex(replaced.png 0 8 "89504e470d0a1a0a" "the replaced file's signature")
file(REMOVE "${WORK}/replaced.png")

# Standard output takes the image in binary mode: a newline byte in the samples stays one byte.
execute_process(COMMAND "${WINE_RUN}" "${TOOL}" -q --resolution 60 -x 25.4 -y 25.4 -o -
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE exit_code OUTPUT_FILE "${WORK}/../stdout.pgm" ERROR_VARIABLE err)
file(SIZE "${WORK}/../stdout.pgm" size)
file(READ "${WORK}/../stdout.pgm" head LIMIT 3 HEX)
file(REMOVE "${WORK}/../stdout.pgm")
if(NOT exit_code EQUAL 0 OR NOT head STREQUAL "50350a" OR NOT size EQUAL 3636)  # a 36-byte header, 60 x 60
  message(FATAL_ERROR "-o - gave exit ${exit_code}, ${size} bytes beginning ${head}: ${err}")
endif()

file(GLOB left RELATIVE "${WORK}" "${WORK}/*" "${WORK}/.*")
list(SORT left)
if(NOT left STREQUAL "colour.png;colour.ppm;lines.tif;page.jpg;page.pdf")
  message(FATAL_ERROR "files left: ${left}")
endif()
message(STATUS "quillon-scan.exe under wine: as expected")
