# Run by CTest when it loads the tests (see quarn_add_gtest): lists the tests
# of one GoogleTest executable and adds one CTest entry per test suite, which
# runs all of the suite's tests in one process. An entry is named after the
# executable and the suite ("Runtime_tests:AudioManagerTest"): suites of one
# name live in several executables (JointTest). Suites named in
# QUARN_SUITES_OWN_PROCESS get one entry per test instead
# ("Runtime_tests:AudioManagerTest.WithoutADriverTheKitMixesForNoOutput"),
# for tests that start processes of their own or need a fresh process each;
# those are the slow ones, so until CTest has timed a run of its own they
# start first (COST). Each entry names itself to its processes
# (QUARN_TEST_ENTRY), as every entry does (see add_test in cmake/Quarn.cmake).
# The list is kept beside the executable and made again only when the
# executable or this setup is newer.
#
# Expects QUARN_SUITES_TARGET, QUARN_SUITES_BINARY, QUARN_SUITES_WORKDIR,
# QUARN_SUITES_OWN_PROCESS, QUARN_SUITES_LIST and QUARN_SUITES_SETUP.

if(NOT EXISTS "${QUARN_SUITES_BINARY}")
    add_test("${QUARN_SUITES_TARGET}_NOT_BUILT" "${QUARN_SUITES_TARGET}_NOT_BUILT")
    return()
endif()

set(stale FALSE)
foreach(input "${QUARN_SUITES_BINARY}" "${QUARN_SUITES_SETUP}" "${CMAKE_CURRENT_LIST_FILE}")
    if(NOT EXISTS "${QUARN_SUITES_LIST}" OR "${input}" IS_NEWER_THAN "${QUARN_SUITES_LIST}")
        set(stale TRUE)
    endif()
endforeach()

if(stale)
    execute_process(COMMAND "${QUARN_SUITES_BINARY}" --gtest_list_tests
        WORKING_DIRECTORY "${QUARN_SUITES_WORKDIR}"
        TIMEOUT 60
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE listing_errors
        RESULT_VARIABLE listing_result)
    if(NOT listing_result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${QUARN_SUITES_BINARY} failed (${listing_result}):\n${listing}\n${listing_errors}")
    endif()
    # The listing's lines may hold semicolons in their parameter comments.
    string(REPLACE ";" "," listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(script "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
            set(suite "${CMAKE_MATCH_1}")
            list(FIND QUARN_SUITES_OWN_PROCESS "${suite}" own_process)
            if(own_process EQUAL -1)
                string(APPEND script "add_test([==[${QUARN_SUITES_TARGET}:${suite}]==] [==[${QUARN_SUITES_BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n"
                    "set_tests_properties([==[${QUARN_SUITES_TARGET}:${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${QUARN_SUITES_WORKDIR}]==] SKIP_RETURN_CODE 77 "
                    "ENVIRONMENT_MODIFICATION [==[QUARN_TEST_ENTRY=set:${QUARN_SUITES_TARGET}:${suite}]==])\n")
            endif()
        elseif(line MATCHES "^  ([^ #]+)( +#.*)?$" AND NOT suite STREQUAL "")
            set(test "${CMAKE_MATCH_1}")
            if(NOT own_process EQUAL -1 AND NOT test MATCHES "^DISABLED_")
                string(APPEND script "add_test([==[${QUARN_SUITES_TARGET}:${suite}.${test}]==] [==[${QUARN_SUITES_BINARY}]==] [==[--gtest_filter=${suite}.${test}]==])\n"
                    "set_tests_properties([==[${QUARN_SUITES_TARGET}:${suite}.${test}]==] PROPERTIES WORKING_DIRECTORY [==[${QUARN_SUITES_WORKDIR}]==] SKIP_RETURN_CODE 77 COST 100 "
                    "ENVIRONMENT_MODIFICATION [==[QUARN_TEST_ENTRY=set:${QUARN_SUITES_TARGET}:${suite}.${test}]==])\n")
            endif()
        endif()
    endforeach()
    file(WRITE "${QUARN_SUITES_LIST}" "${script}")
endif()
include("${QUARN_SUITES_LIST}")
