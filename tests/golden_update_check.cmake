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

if(failed)
  message(FATAL_ERROR "the golden runner's update mode failed")
endif()
message("the update mode writes a binary case byte for byte and nothing of a killed run")
