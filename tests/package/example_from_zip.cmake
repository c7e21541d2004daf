# The release zip, unpacked into an empty folder, must hold everything listed in its README,
# and the example must build from it alone, with MinGW and with the MSVC-mode toolchain
# (clang in MSVC mode, lld-link, no C runtime), and run under wine.
#   -DZIP= -DNAME= -DWORK= -DWINE_RUN= -DRUN_EXAMPLE= -DMSVC_CC= -DMSVC_LINK= -DKERNEL32=
#   -DTESTED_QUILLON32= -DTESTED_TALVEX32= (the DLLs the Windows tests ran)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
set(root ${WORK}/${NAME})

foreach(file README.md bin/QUILLON32.dll bin/TALVEX32.dll bin/quillon-scan.exe include/quillon.h
    lib/quillon32.def lib/libquillon32.a lib/quillon32.lib examples/scan_example.c
    examples/example_platform.h examples/platform_windows.c docs/host-guide.md docs/emulator.md
    docs/quillon-scan.md twain/QUILLON.ds twain/quillon-twain-client.exe docs/twain.md)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "the package has no ${file}")
  endif()
endforeach()
# The caller-state and host tests ran the build's DLLs: the zip must ship those very files,
# not a stripped or rebuilt copy.
foreach(dll QUILLON32 TALVEX32)
  file(SHA256 ${root}/bin/${dll}.dll shipped)
  file(SHA256 ${TESTED_${dll}} tested)
  if(NOT shipped STREQUAL tested)
    message(FATAL_ERROR "the package's ${dll}.dll is not the one the tests ran (${TESTED_${dll}})")
  endif()
endforeach()
file(GLOB_RECURSE stray RELATIVE ${root} ${root}/*.dll.a)
if(stray)
  message(FATAL_ERROR "the package holds an import library that stdcall hosts cannot link: ${stray}")
endif()

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${root} RESULT_VARIABLE result
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}")
  endif()
endfunction()

function(run_example exe)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAM=${root}/bin/${exe} -DWINE_RUN=${WINE_RUN}
      -DWORK=${WORK}/run-${exe} -P ${RUN_EXAMPLE}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message("${exe}:\n${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${exe} did not scan")
  endif()
endfunction()

# MinGW, as the README says.
find_program(MINGW_GCC i686-w64-mingw32-gcc REQUIRED)
run("the MinGW build" ${MINGW_GCC} -std=c99 -Wall -Werror -I include examples/scan_example.c
  examples/platform_windows.c -L lib -lquillon32 -o bin/scan_example_mingw.exe)
run_example(scan_example_mingw.exe)

# MSVC mode, as the README says, with mingw's import library for KERNEL32.
run("the MSVC-mode compile" ${MSVC_CC} --target=i686-pc-windows-msvc -ffreestanding -DEXAMPLE_NO_CRT
  -Wall -Werror -I include -c examples/scan_example.c examples/platform_windows.c)
run("the MSVC-mode link" ${MSVC_LINK} /entry:exampleStart /subsystem:console /nodefaultlib /safeseh:no
  scan_example.o platform_windows.o lib/quillon32.lib ${KERNEL32} /out:bin/scan_example_msvc.exe)
run_example(scan_example_msvc.exe)

# quillon-scan.exe scans from the unpacked folder too, beside the DLLs it came with.
set(scan_dir ${WORK}/run-quillon-scan)
file(MAKE_DIRECTORY ${scan_dir})
execute_process(COMMAND ${WINE_RUN} ${root}/bin/quillon-scan.exe -x 10 -y 10 -o corner.pnm
  WORKING_DIRECTORY ${scan_dir} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${scan_dir}/corner.pnm)
  message(FATAL_ERROR "quillon-scan.exe from the package did not scan:\n${output}")
endif()
message("quillon-scan.exe: ${output}")
