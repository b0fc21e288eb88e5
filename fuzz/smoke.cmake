# One fuzz target's smoke run: RUNS executions from its checked-in corpus, with a fixed seed.
# Inputs it finds go to a scratch folder under WORK, never into the corpus; a crashing input
# is left in WORK.
#   cmake -DFUZZER=... -DCORPUS=... -DDICT=... -DWORK=... -DRUNS=... -P smoke.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/found)
set(options -runs=${RUNS} -seed=1 -artifact_prefix=${WORK}/ -print_final_stats=1)
if(DICT)
  list(APPEND options -dict=${DICT})
endif()
execute_process(COMMAND ${FUZZER} ${options} ${WORK}/found ${CORPUS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${WORK}")
endif()
