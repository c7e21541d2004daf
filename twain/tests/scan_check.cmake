# quillon-twain-client through wine's TWAIN manager and QUILLON.ds against quillon-scan.exe:
# for each case, a native and a memory transfer, each compared pixel for pixel (and in its
# resolution) with the PNM quillon-scan writes for the same settings. Run as
#   cmake -DWINE_RUN=... -DCLIENT=... -DTOOL=... -DCOMPARE=... -DWORK=<folder> -P scan_check.cmake
# with the environment of the source's prefix (see CMakeLists.txt).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/threshold100.txt" "100\n")

# Output goes to files, not pipes: the wineserver that a run starts holds on to its pipes
# for its seconds of lingering, and the next run reuses it.
function(run what)
  execute_process(COMMAND "${WINE_RUN}" ${ARGN} WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE code OUTPUT_FILE "${WORK}/run.out" ERROR_FILE "${WORK}/run.err")
  if(NOT code EQUAL 0)
    file(READ "${WORK}/run.out" out)
    file(READ "${WORK}/run.err" err)
    message(FATAL_ERROR "${what}: exit ${code}\n${ARGN}\n${out}${err}")
  endif()
endfunction()

# check(NAME EXTENSION "CLIENT ARGS" "QUILLON-SCAN ARGS" [EMULATOR SETTINGS])
function(check name ext client_args tool_args)
  set(settings "time=simulated; warmup-ms=0")
  set(model_args "")
  if(ARGC GREATER 4)
    set(settings "${settings}; ${ARGV4}")
    string(REGEX MATCH "model=([0-9]+)" model "${ARGV4}")
    if(model)
      set(model_args --model ${CMAKE_MATCH_1})
    endif()
  endif()
  separate_arguments(client_list UNIX_COMMAND "${client_args}")
  separate_arguments(tool_list UNIX_COMMAND "${tool_args}")
  run("quillon-scan ${name}" "${TOOL}" -q --format pnm ${model_args} ${tool_list} -o ${name}-expected.${ext})
  set(ENV{TALVEX_SETTINGS} "${settings}")
  foreach(xfer native memory)
    run("client ${name} ${xfer}" "${CLIENT}" --xfer ${xfer} ${client_list} -o ${name}-${xfer}.${ext})
    run("compare ${name} ${xfer}" "${COMPARE}" ${name}-expected.${ext} ${name}-${xfer}.${ext})
  endforeach()
endfunction()

# Frames are in inches for the client and in millimetres for quillon-scan.
check(grey pgm "--pixel gray --resolution 150 --frame 0,0,2,1" "--mode Gray --resolution 150 -x 50.8 -y 25.4")
# Grey above the base resolution: the driver widens and blends; strips of 7 rows.
check(grey-fine pgm "--pixel gray --resolution 600 --frame 1,2,2,2.5 --buffer 4400"
  "--mode Gray --resolution 600 -l 25.4 -t 50.8 -x 25.4 -y 12.7")
# Bi-level rows of 300 and 451 pixels (not whole bytes): the fixed threshold, a threshold of our own
# (a pattern of one cell), a built-in halftone pattern.
check(lineart pbm "--pixel bw --resolution 150 --frame 0.5,0.5,2.5,1.5" "--mode Lineart --resolution 150 -l 12.7 -t 12.7 -x 50.8 -y 25.4")
check(threshold pbm "--pixel bw --threshold 100 --resolution 150 --frame 0.5,0.5,2.5,1.5"
  "--halftone threshold100.txt --resolution 150 -l 12.7 -t 12.7 -x 50.8 -y 25.4")
check(halftone pbm "--pixel bw --halftone 'Pattern 3 (8x8)' --resolution 300 --frame 1,1,2.5,2 --handle" "--halftone 3 --resolution 300 -l 25.4 -t 25.4 -x 38.1 -y 25.4")
# Colour: the chart's colour patches, three passes assembled in the source.
check(colour ppm "--pixel rgb --resolution 100 --frame 0.2,1.5,4.2,2.2" "--mode Color --resolution 100 -l 5.08 -t 38.1 -x 101.6 -y 17.78")
check(colour-strips ppm "--pixel rgb --resolution 150 --frame 0.2,1.5,2.2,2.2 --buffer 5000 --handle"
  "--mode Color --resolution 150 -l 5.08 -t 38.1 -x 50.8 -y 17.78")
# The 600-dpi class: 200 dpi is scanned at the 198-dpi step below it.
check(grey-600 pgm "--pixel gray --resolution 200 --frame 0,0,1.5,1" "--mode Gray --resolution 200 -x 38.1 -y 25.4" "model=600")

# What the scanner is sent to set a scan up, from a trace: the lines of the set-up commands
# without their times and numbers.
function(setup_commands trace out)
  file(STRINGS "${WORK}/${trace}" lines REGEX "MODE_SELECT|EXTENDED_SETTINGS|SCAN_OPTIONS|SET_WINDOW")
  list(TRANSFORM lines REPLACE "^ *[0-9.]+ +#[0-9]+ +" "")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Brightness and contrast do not change the emulated scanner's image: the scanner must be
# sent the same list values as quillon-scan sends (TWAIN's 500 and 140 are list B's 50 and
# list A's 7), the image must still be the same.
run("quillon-scan adjusted" "${TOOL}" -q --format pnm --brightness 50 --contrast 7 --mode Color --resolution 51
  -x 25.4 -y 25.4 --trace adjusted-tool.txt -o adjusted-expected.ppm)
set(ENV{TALVEX_SETTINGS} "time=simulated; warmup-ms=0; trace=adjusted-client.txt")
run("client adjusted" "${CLIENT}" --brightness 500 --contrast 140 --pixel rgb --resolution 51 --frame 0,0,1,1
  -o adjusted.ppm)
run("compare adjusted" "${COMPARE}" adjusted-expected.ppm adjusted.ppm)
setup_commands(adjusted-tool.txt tool_commands)
setup_commands(adjusted-client.txt client_commands)
list(LENGTH tool_commands count)
if(NOT count EQUAL 12 OR NOT tool_commands STREQUAL client_commands)
  string(REPLACE ";" "\n" tool_commands "${tool_commands}")
  string(REPLACE ";" "\n" client_commands "${client_commands}")
  message(FATAL_ERROR "set-up commands differ:\nquillon-scan:\n${tool_commands}\nclient:\n${client_commands}")
endif()

# Two transfers of one enable: both images the same as the single scan.
set(ENV{TALVEX_SETTINGS} "time=simulated; warmup-ms=0")
run("client two images" "${CLIENT}" --count 2 --pixel gray --resolution 150 --frame 0,0,2,1 -o twice.pgm)
run("compare first image" "${COMPARE}" grey-expected.pgm twice.pgm)
run("compare second image" "${COMPARE}" grey-expected.pgm twice-2.pgm)
message(STATUS "QUILLON.ds through wine's manager: every image as quillon-scan writes it")
