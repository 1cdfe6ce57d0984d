# Runs the runner on the deliberately failing fixture and checks that it fails
# and names each failure with its message, and that the folder of the test
# that threw went with it.
execute_process(COMMAND ${RUNNER} ${ASSEMBLY} --filter RunnerSelfTests.Failing.
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(status EQUAL 0)
    message(FATAL_ERROR "runner passed a failing fixture")
endif()
foreach(expected
        "Expected: 3 But was: 2"
        "System.InvalidOperationException: boom from a test"
        "Expected ArgumentException But nothing was thrown"
        "System.InvalidOperationException: thrown with a file in its folder"
        "4 tests, 0 passed, 4 failed")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "runner output lacks: ${expected}")
    endif()
endforeach()
string(REGEX MATCH "Scratch folder: ([^\n]+)" named "${out}")
if(NOT named)
    message(FATAL_ERROR "the throwing test named no scratch folder")
endif()
if(EXISTS "${CMAKE_MATCH_1}")
    message(FATAL_ERROR "the scratch folder of a test that threw is left: ${CMAKE_MATCH_1}")
endif()
