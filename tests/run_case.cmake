# Runs the executable on one golden case in a scratch directory and compares its
# standard output, standard error and exit status byte for byte. With GOLDEN_UPDATE=1
# in the environment (scripts/update-golden), a run that finished writes them as
# the case's expected files instead, byte for byte, each whole; any other value of
# GOLDEN_UPDATE is an error.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
if(IS_DIRECTORY "${LOG}")
  # A data file that opens but cannot be read: every read of it fails (EISDIR).
  file(COPY ${LOG}/ DESTINATION ${SCRATCH}/sample2)
elseif(LOG)
  file(COPY_FILE ${LOG} ${SCRATCH}/sample2)
endif()

set(args -q)
if(EXISTS ${CASES}/${NAME}.args)
  file(STRINGS ${CASES}/${NAME}.args args)
endif()

separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
# Far longer than any case takes, even under an emulator.
set(case_seconds 120)
execute_process(COMMAND ${emulator} ${EXE} ${args}
                WORKING_DIRECTORY ${SCRATCH}
                INPUT_FILE /dev/null
                OUTPUT_FILE ${SCRATCH}/stdout
                ERROR_FILE ${SCRATCH}/stderr
                RESULT_VARIABLE status
                TIMEOUT ${case_seconds})

# The expected file of a stream. Where the output holds a text of the standard
# library's own, NAME.LIBRARY.out (or .err) holds it as the library in use words it.
function(expected_file stream result)
  if(stream STREQUAL "stdout")
    set(expected ${CASES}/${NAME}.out)
  else()
    set(expected ${CASES}/${NAME}.err)
  endif()
  string(REGEX REPLACE "\\.(out|err)$" ".${LIBRARY}.\\1" own ${expected})
  if(EXISTS ${own})
    set(expected ${own})
  endif()
  set(${result} ${expected} PARENT_SCOPE)
endfunction()

# Writes `text_or_file` to `target` whole: into a file beside it first, then renamed
# over it, so that an update cut short leaves every expected file old or new.
function(write_whole target source_file)
  set(partial ${target}.updating)
  file(COPY_FILE ${source_file} ${partial})
  file(RENAME ${partial} ${target})
endfunction()

# Only scripts/update-golden's own setting writes: any other value is an error, so
# that the suite cannot be turned into an update by a stray variable.
if(DEFINED ENV{GOLDEN_UPDATE} AND NOT "$ENV{GOLDEN_UPDATE}" STREQUAL "1")
  message(FATAL_ERROR "GOLDEN_UPDATE is '$ENV{GOLDEN_UPDATE}': it is set to 1 by "
                      "scripts/update-golden, and must otherwise be unset")
endif()
if("$ENV{GOLDEN_UPDATE}" STREQUAL "1")
  # A run that did not exit (a timeout, a signal) writes nothing.
  if(NOT status MATCHES "^[0-9]+$")
    message(FATAL_ERROR "golden case ${NAME}: the run did not finish (${status}); nothing written")
  endif()
  file(WRITE ${SCRATCH}/status "${status}\n")
  foreach(stream stdout stderr)
    expected_file(${stream} expected)
    write_whole(${expected} ${SCRATCH}/${stream})
  endforeach()
  write_whole(${CASES}/${NAME}.status ${SCRATCH}/status)
  message("golden case ${NAME}: written from the run (exit status ${status})")
  if(EXISTS ${CASES}/${NAME}.report)
    message("golden case ${NAME}: ${NAME}.report is written by hand and was not changed")
  endif()
endif()

file(READ ${CASES}/${NAME}.status expected_status)
string(STRIP "${expected_status}" expected_status)

set(failed FALSE)
foreach(stream stdout stderr)
  expected_file(${stream} expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${SCRATCH}/${stream}
                  RESULT_VARIABLE differs)
  if(differs)
    set(failed TRUE)
    message("${stream} differs from ${expected}:")
    execute_process(COMMAND diff -u ${expected} ${SCRATCH}/${stream})
  endif()
endforeach()

# A report file that the run writes: its name, then texts it must hold, one a line.
if(EXISTS ${CASES}/${NAME}.report)
  file(STRINGS ${CASES}/${NAME}.report report)
  list(POP_FRONT report report_file)
  if(NOT EXISTS ${SCRATCH}/${report_file})
    set(failed TRUE)
    message("${report_file} was not written")
  else()
    file(READ ${SCRATCH}/${report_file} report_text)
    foreach(text IN LISTS report)
      string(FIND "${report_text}" "${text}" at)
      if(at EQUAL -1)
        set(failed TRUE)
        message("${report_file} lacks: ${text}")
      endif()
    endforeach()
  endif()
endif()

if(NOT status STREQUAL expected_status)
  set(failed TRUE)
  message("exit status ${status}, expected ${expected_status}")
endif()
if(failed)
  message(FATAL_ERROR "golden case ${NAME} failed")
endif()
