# Checks the golden runner's update mode (scripts/update-golden) on copies of
# cases: a binary case whose expected files are wrong is written back byte for
# byte, and a case whose run ends by a signal is not written at all.
#
# usage: cmake -DEXE=... -DRUNNER=run_case.cmake -DCASES=... -DSCRATCH=... -DLIBRARY=...
#              -P golden_update_check.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/cases)
set(failed FALSE)

# Runs the runner in update mode on case NAME of the scratch cases, with executable EXE_USED.
function(update name exe_used)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env GOLDEN_UPDATE=1
                          ${CMAKE_COMMAND} -DEXE=${exe_used} -DCASES=${SCRATCH}/cases -DNAME=${name}
                          -DLOG=${SCRATCH}/cases/${name}.log -DSCRATCH=${SCRATCH}/run/${name}
                          -DLIBRARY=${LIBRARY} -P ${RUNNER}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  set(update_result ${result} PARENT_SCOPE)
endfunction()

# A case of bytes that no text holds, its expected files wrong: written back as the run gives them.
file(COPY_FILE ${CASES}/bad_bytes.log ${SCRATCH}/cases/bad_bytes.log)
foreach(ext out err status)
  file(WRITE ${SCRATCH}/cases/bad_bytes.${ext} "wrong\n")
endforeach()
update(bad_bytes ${EXE})
if(NOT update_result EQUAL 0)
  set(failed TRUE)
  message("the update of bad_bytes failed: ${update_result}")
endif()
foreach(ext out err status)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${CASES}/bad_bytes.${ext}
                          ${SCRATCH}/cases/bad_bytes.${ext}
                  RESULT_VARIABLE differs)
  if(differs)
    set(failed TRUE)
    message("bad_bytes.${ext} was not written back byte for byte")
  endif()
endforeach()

# A run that ends by a signal: nothing of the case is written.
file(WRITE ${SCRATCH}/killed "#!/bin/sh\necho partial\nkill -9 $$\n")
file(CHMOD ${SCRATCH}/killed PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(COPY_FILE ${CASES}/single_line.log ${SCRATCH}/cases/single_line.log)
foreach(ext out err status)
  file(WRITE ${SCRATCH}/cases/single_line.${ext} "kept\n")
endforeach()
update(single_line ${SCRATCH}/killed)
if(update_result EQUAL 0)
  set(failed TRUE)
  message("the update of a run that was killed reported success")
endif()
foreach(ext out err status)
  file(READ ${SCRATCH}/cases/single_line.${ext} text)
  if(NOT text STREQUAL "kept\n")
    set(failed TRUE)
    message("single_line.${ext} was written from a run that was killed")
  endif()
endforeach()

# An update cut short at many moments, from the run to the last rename: every
# expected file is then the old one or the new one, whole. The fake executable
# prints a large text at once, so that most of the time goes to writing it.
string(REPEAT "a line of the trace of a large case\n" 1000000 large)
file(WRITE ${SCRATCH}/large.txt "${large}")
file(WRITE ${SCRATCH}/large_run "#!/bin/sh\ncat '${SCRATCH}/large.txt'\n")
file(CHMOD ${SCRATCH}/large_run PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE ${SCRATCH}/empty "")
file(WRITE ${SCRATCH}/zero "0\n")
file(WRITE ${SCRATCH}/cases/large.log "")
set(cut_short 0)
foreach(milliseconds RANGE 5 400 5)
  foreach(ext out err status)
    file(WRITE ${SCRATCH}/cases/large.${ext} "old\n")
  endforeach()
  math(EXPR whole "${milliseconds} / 1000")
  math(EXPR part "${milliseconds} % 1000 + 1000")  # four digits, the first dropped
  string(SUBSTRING "${part}" 1 3 part)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env GOLDEN_UPDATE=1
                          ${CMAKE_COMMAND} -DEXE=${SCRATCH}/large_run -DCASES=${SCRATCH}/cases
                          -DNAME=large -DLOG=${SCRATCH}/cases/large.log -DSCRATCH=${SCRATCH}/run/large
                          -DLIBRARY=${LIBRARY} -P ${RUNNER}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET TIMEOUT ${whole}.${part})
  if(NOT result EQUAL 0)
    math(EXPR cut_short "${cut_short} + 1")
  endif()
  foreach(pair "out;large.txt" "err;empty" "status;zero")
    list(GET pair 0 ext)
    list(GET pair 1 new)
    file(READ ${SCRATCH}/cases/large.${ext} head LIMIT 4)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${new}
                            ${SCRATCH}/cases/large.${ext}
                    RESULT_VARIABLE differs)
    if(differs AND NOT head STREQUAL "old\n")
      set(failed TRUE)
      message("an update cut short after ${milliseconds} ms left large.${ext} neither old nor new")
    endif()
  endforeach()
endforeach()
if(cut_short EQUAL 0)
  set(failed TRUE)
  message("no update was cut short: the check tested nothing")
endif()

if(failed)
  message(FATAL_ERROR "the golden runner's update mode failed")
endif()
message("the update mode writes a binary case byte for byte, nothing of a killed run, and "
        "each file whole when cut short (${cut_short} of 80 updates were)")
