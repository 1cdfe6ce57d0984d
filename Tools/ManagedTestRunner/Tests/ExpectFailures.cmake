# Runs the runner on the deliberately failing fixture and checks that it fails
# and names each failure with its message.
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
        "3 tests, 0 passed, 3 failed")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "runner output lacks: ${expected}")
    endif()
endforeach()
