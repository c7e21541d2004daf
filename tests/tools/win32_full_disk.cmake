# quillon-scan.exe under wine onto a full volume: each format's failure says "No space left on
# device", as on Linux, exit 5, an older file stays and no other is left. The volume is a small
# tmpfs in a mount namespace of the test's own; the wine prefix is the test's own too, so that
# its wineserver, which opens the files, starts inside that namespace. Run as
#   cmake -DWINE_RUN=... -DTOOL=.../quillon-scan.exe -DWORK=<folder> -P win32_full_disk.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/volume")
set(volume "${WORK}/volume")
set(run "mount -t tmpfs -o size=64k tmpfs '${volume}' || exit 99
'${WINE_RUN}' wineboot -i >/dev/null 2>&1
printf old >'${volume}/page.pnm'
for name in page.pnm page.tif page.png page.pdf; do
  '${WINE_RUN}' '${TOOL}' -q --resolution 300 -o '${volume}/'$name 2>'${WORK}/err'
  echo \"$name exit $? $(cat '${WORK}/err')\"
done
echo \"kept $(cat '${volume}/page.pnm')\"
echo \"left $(ls -A '${volume}' | tr '\\n' ' ')\"")
# As root a mount namespace alone; otherwise inside a user namespace of its own.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  set(unshare unshare -m)
else()
  set(unshare unshare -m -r)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env QUILLON_WINEPREFIX=${WORK}/prefix ${unshare} sh -c "${run}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "could not make the full volume (exit ${code}): ${out}${err}")
endif()
foreach(name page.pnm page.tif page.png page.pdf)
  if(NOT out MATCHES "${name} exit 5 quillon-scan: cannot write [^\n]*${name}: No space left on device\n")
    message(FATAL_ERROR "${name} onto a full volume:\n${out}")
  endif()
endforeach()
if(NOT out MATCHES "kept old\nleft page.pnm \n")
  message(FATAL_ERROR "the volume after the scans:\n${out}")
endif()
message(STATUS "quillon-scan.exe onto a full volume: as expected")
