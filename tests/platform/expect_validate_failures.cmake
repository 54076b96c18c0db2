# Runs `tolvalite validate` on a bundle that breaks the contract and expects FAIL lines, a
# summary with failures and a non-zero exit. Arguments: -DTOOL=... -DBUNDLE=...
execute_process(COMMAND ${TOOL} validate ${BUNDLE} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "validate exited 0 on a broken bundle:\n${out}")
endif()
if(NOT out MATCHES "FAIL  parameter 0 info \\(BASS\\) : expected [^\n]+, got [^\n]+\n")
  message(FATAL_ERROR "no FAIL line with expected and got:\n${out}")
endif()
if(NOT out MATCHES "\n[0-9]+ passed, [1-9][0-9]* failed\n$")
  message(FATAL_ERROR "no summary line at the end:\n${out}")
endif()
