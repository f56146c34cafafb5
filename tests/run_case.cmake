# Runs the executable on one golden case in a scratch directory and compares its
# standard output, standard error and exit status byte for byte.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
if(LOG)
  file(COPY_FILE ${LOG} ${SCRATCH}/sample2)
endif()

set(args -q)
if(EXISTS ${CASES}/${NAME}.args)
  file(STRINGS ${CASES}/${NAME}.args args)
endif()

execute_process(COMMAND ${EXE} ${args}
                WORKING_DIRECTORY ${SCRATCH}
                INPUT_FILE /dev/null
                OUTPUT_FILE ${SCRATCH}/stdout
                ERROR_FILE ${SCRATCH}/stderr
                RESULT_VARIABLE status)

file(READ ${CASES}/${NAME}.status expected_status)
string(STRIP "${expected_status}" expected_status)

set(failed FALSE)
foreach(stream stdout stderr)
  if(stream STREQUAL "stdout")
    set(expected ${CASES}/${NAME}.out)
  else()
    set(expected ${CASES}/${NAME}.err)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${SCRATCH}/${stream}
                  RESULT_VARIABLE differs)
  if(differs)
    set(failed TRUE)
    message("${stream} differs from ${expected}:")
    execute_process(COMMAND diff -u ${expected} ${SCRATCH}/${stream})
  endif()
endforeach()

if(NOT status STREQUAL expected_status)
  set(failed TRUE)
  message("exit status ${status}, expected ${expected_status}")
endif()
if(failed)
  message(FATAL_ERROR "golden case ${NAME} failed")
endif()
