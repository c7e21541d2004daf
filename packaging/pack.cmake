# Packs one zip from a list of "path in the zip|file" lines: every entry under NAME/, in
# sorted order, readable by all, with the time EPOCH, and a file SUMS with the SHA-256 of the
# others beside them; so the bytes depend on the files alone.
#   cmake -DLIST= -DNAME= -DSTAGE= -DZIP= -DEPOCH= -DSUMS= -P pack.cmake
file(REMOVE_RECURSE ${STAGE})
file(STRINGS ${LIST} lines)
set(entries "")
foreach(line ${lines})
  string(REPLACE "|" ";" pair "${line}")
  list(GET pair 0 entry)
  list(GET pair 1 source)
  get_filename_component(folder ${STAGE}/${NAME}/${entry} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${source} ${STAGE}/${NAME}/${entry} ONLY_IF_DIFFERENT)
  list(APPEND entries ${entry})
endforeach()
list(REMOVE_DUPLICATES entries)
list(SORT entries)

set(sums "")
foreach(entry ${entries})
  file(SHA256 ${STAGE}/${NAME}/${entry} hash)
  string(APPEND sums "${hash}  ${entry}\n")
endforeach()
file(WRITE ${STAGE}/${NAME}/${SUMS} "${sums}")
list(APPEND entries ${SUMS})
list(SORT entries)

set(listed "")
foreach(entry ${entries})
  file(CHMOD ${STAGE}/${NAME}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  string(APPEND listed "${NAME}/${entry}\n")
endforeach()
file(WRITE ${STAGE}/files.txt "${listed}")
file(REMOVE ${ZIP})
# zip -X leaves out the extra fields (access and change times, owner) that no build controls,
# so each entry keeps only its DOS time, which is local time: the same zone for every build.
set(ENV{TZ} UTC)
execute_process(COMMAND find ${NAME} -exec touch -h -d @${EPOCH} {} +
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed)
if(NOT failed)
  execute_process(COMMAND zip -X -D -q -@ ${ZIP} INPUT_FILE ${STAGE}/files.txt
    WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed)
endif()
if(failed)
  message(FATAL_ERROR "packing ${ZIP} failed")
endif()
