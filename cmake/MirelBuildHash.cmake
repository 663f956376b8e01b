# cmake -DSOURCE_DIR=<tree> -DOUTPUT=<file> -DPRODUCT_KEY=<key> -P this
# Writes "<key>_<short commit>" (or "<key>_unknown" outside a git checkout),
# touching the file only when the text changes.
execute_process(
  COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
  OUTPUT_VARIABLE commit
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE result
  ERROR_QUIET)
if(NOT result EQUAL 0 OR commit STREQUAL "")
  set(commit unknown)
endif()
set(text "${PRODUCT_KEY}_${commit}")

set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
