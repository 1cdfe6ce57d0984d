# Build conventions shared by every folder: warnings, reproducible floating point,
# sanitizers, and the helpers that turn a Tests/ folder, a benchmark or a set of
# C# sources into targets.

include(GoogleTest)

# Every CTest entry names itself to the processes it runs (QUARN_TEST_ENTRY):
# a test that skips writes the name beside its own in the skip log, so the
# list `make test` prints (Tools/TestSkips/skips.py) puts each skip under the
# entry CTest reports, whatever the entry is called or runs (a suite, a test,
# several suites in one process, a managed assembly, a script). Defined over
# the built-in once, here, so that no entry can be added without its name;
# the entries CTest makes from the test programs' lists get it in
# cmake/TestSuites.cmake.
function(add_test)
    _add_test(${ARGV})
    if(ARGV0 STREQUAL "NAME")
        set_property(TEST "${ARGV1}" APPEND PROPERTY ENVIRONMENT_MODIFICATION "QUARN_TEST_ENTRY=set:${ARGV1}")
    endif()
endfunction()

add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
# CI holds the warnings at zero (see the Makefile): a warning fails its build
# where it is written, before it lands.
option(QUARN_WARNINGS_AS_ERRORS "Compile with warnings as errors" OFF)
if(QUARN_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()
# Messages name their source from the source root ("Runtime/Filters/Misc/Font.cpp"):
# no path of the building machine reaches a console or the binaries.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

# How much debug information the build carries. A developer's build keeps it all;
# builds nobody steps through take line tables only (backtraces still name
# files and lines), which compile faster into a much smaller build tree; CI,
# which reads none of it, takes none (MEASURED.md has the figures). The
# option comes after the build type's own -g, and the last -g wins.
set(QUARN_DEBUG_INFO full CACHE STRING "Debug information: full, lines or none")
set_property(CACHE QUARN_DEBUG_INFO PROPERTY STRINGS full lines none)
if(QUARN_DEBUG_INFO STREQUAL "lines")
    add_compile_options(-g1)
elseif(QUARN_DEBUG_INFO STREQUAL "none")
    add_compile_options(-g0)
elseif(NOT QUARN_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "QUARN_DEBUG_INFO must be full, lines or none, not '${QUARN_DEBUG_INFO}'")
endif()

# The optimisation level of every unit, when it is not the build type's own
# (which a developer's and a benchmark build keep). CI takes -O1 (see the
# Makefile): its fresh build compiles every library unit once and runs the
# tests once, so time spent optimising does not pay back; the results are the
# same, as floating point is contracted and reassociated at neither.
# The option comes after the build type's own level, and the last -O wins.
set(QUARN_OPTIMIZE "" CACHE STRING "Optimisation level for every unit (0, 1, 2, 3, s, g; empty: the build type's)")
if(NOT QUARN_OPTIMIZE STREQUAL "")
    if(NOT QUARN_OPTIMIZE MATCHES "^[0123sg]$")
        message(FATAL_ERROR "QUARN_OPTIMIZE must be one of 0, 1, 2, 3, s or g (or empty), not '${QUARN_OPTIMIZE}'")
    endif()
    add_compile_options(-O${QUARN_OPTIMIZE})
endif()

# The optimisation level of the tests' and the benchmarks' own code, when it
# is not the one below (tests -O1, benchmarks the build type's). CI takes -O0
# (see the Makefile): the test units are most of a fresh build's compile time
# and compile faster unoptimised, while the code they test keeps its level; CI
# only checks that the benchmarks compile and link, and never runs them. The
# benchmarks that measure (`make bench`) keep the build type's.
set(QUARN_TEST_OPTIMIZE "" CACHE STRING "Optimisation level for test and benchmark code (0, 1, 2, 3, s, g; empty: tests -O1, benchmarks the build type's)")
if(NOT QUARN_TEST_OPTIMIZE STREQUAL "" AND NOT QUARN_TEST_OPTIMIZE MATCHES "^[0123sg]$")
    message(FATAL_ERROR "QUARN_TEST_OPTIMIZE must be one of 0, 1, 2, 3, s or g (or empty), not '${QUARN_TEST_OPTIMIZE}'")
endif()

# mold links the dozens of test executables, each with the whole runtime, much
# faster than the default linker (and lld when mold is missing).
find_program(QUARN_MOLD mold)
find_program(QUARN_LLD ld.lld)
if(QUARN_MOLD)
    add_link_options(-fuse-ld=mold)
elseif(QUARN_LLD)
    add_link_options(-fuse-ld=lld)
endif()
if(QUARN_SANITIZE)
    # GCC's undefined group leaves out float-to-int conversions that overflow.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
# The engine-wide fuzz build: every library, tool and test is compiled with
# the fuzzer's coverage counters and the address and undefined-behaviour
# checks, so a fuzz target sees coverage inside the engine code it feeds and
# everything else links against the same sanitizer runtime. Only the targets
# under fuzz/ link the fuzzer's own main (fuzz/CMakeLists.txt).
if(QUARN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUARN_FUZZ needs clang: configure with CC=clang CXX=clang++ (make fuzz does)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
if(QUARN_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# quarn_steps_aside_under_thread_checker(<executable> TEST_PROCESS|STARTED_BY_TESTS):
# in the thread checker's build, a test process steps aside (exits as
# skipped, saying why) where it or a process it started would start the
# managed runtime; an executable that tests start (the player, the data
# tool) steps aside when a test process started it and tells that process.
# The reason is in cmake/ThreadCheckerStepAside.cpp. Elsewhere it does nothing.
function(quarn_steps_aside_under_thread_checker target kind)
    if(NOT QUARN_TSAN)
        return()
    endif()
    set(objects quarn_thread_checker_step_aside_${kind})
    if(NOT TARGET ${objects})
        add_library(${objects} OBJECT ${CMAKE_SOURCE_DIR}/cmake/ThreadCheckerStepAside.cpp)
        if(kind STREQUAL "TEST_PROCESS")
            target_compile_definitions(${objects} PRIVATE QUARN_STEP_ASIDE_TEST_PROCESS)
        endif()
    endif()
    # As objects of the executable itself, not from an archive: its
    # definitions of the runtime's entry points must be linked whatever
    # comes first on the link line.
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

set(QUARN_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests)
set(QUARN_BENCH_OUTPUT_DIR ${CMAKE_BINARY_DIR}/bench)
set(QUARN_MANAGED_TEST_DIR ${QUARN_TEST_OUTPUT_DIR}/managed)

# The internal-call glue that quarn-bindgen generates from the binding tables
# (Runtime/Export/*.bindings): the C# half goes into QuarnEngine.dll, the native
# half into the world layer's library (quarn_world). Generated files live in the build tree only.
set(QUARN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(QUARN_BINDINGS_CS ${QUARN_GENERATED_DIR}/Scripts/Engine/InternalCalls.cs)
set(QUARN_BINDINGS_HEADER_INCLUDE Runtime/Export/Generated/InternalCalls.h)
set(QUARN_BINDINGS_HEADER ${QUARN_GENERATED_DIR}/${QUARN_BINDINGS_HEADER_INCLUDE})
set(QUARN_BINDINGS_SOURCE ${QUARN_GENERATED_DIR}/Runtime/Export/Generated/InternalCalls.cpp)
# The scripts' text constants, which quarn-literals writes from Content/Text/literals.json.
set(QUARN_LITERALS_CS ${QUARN_GENERATED_DIR}/Scripts/Game/Literals.cs)
# Sounds the data tool generates, kept by the hash of their recipe between builds.
set(QUARN_SOUND_CACHE_DIR ${CMAKE_BINARY_DIR}/content-cache/sounds)

# The standard headers most units parse. Parsing them costs more than many a
# unit's own code, so the runtime, the data tool and the tests precompile them.
set(QUARN_STD_PCH_HEADERS
    <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <list> <map> <memory>
    <set> <string> <string_view> <unordered_map> <utility> <vector>)
# What nearly every test unit parses: compiled once into a precompiled header
# that all test executables share (see quarn_add_gtest). The mocking library
# stays out: no test uses it, yet every test unit would pay for loading it
# with the header (only the shared entry includes it, to start it).
set(QUARN_TEST_PCH_HEADERS <gtest/gtest.h> ${QUARN_STD_PCH_HEADERS})

# The Python interpreter that tests start for their helpers (service
# stand-ins, loopback servers, reference scripts), by its own path: where
# python3 on the PATH is a version manager's shim, every start through it runs
# a few dozen shell processes before the interpreter, which on a loaded
# machine takes many times the interpreter's own start. Asked once, here, it
# is the same interpreter the shim would have run.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
    OUTPUT_VARIABLE QUARN_PYTHON OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE quarn_python_result)
if(NOT quarn_python_result EQUAL 0 OR NOT EXISTS "${QUARN_PYTHON}")
    set(QUARN_PYTHON ${Python3_EXECUTABLE})
endif()

# Compile settings every test unit shares, the shared precompiled header's
# included. With OPTIMIZED the test code keeps light optimisation whatever
# QUARN_TEST_OPTIMIZE says (a test whose own code does heavy work).
function(quarn_test_compile_settings target)
    cmake_parse_arguments(ARG "OPTIMIZED" "" "" ${ARGN})
    # Tests find their fixtures, compiled test assemblies and the built Data folder here.
    target_compile_definitions(${target} PRIVATE
        QUARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        QUARN_BUILD_DIR="${CMAKE_BINARY_DIR}"
        QUARN_TEST_ASSEMBLY_DIR="${QUARN_MANAGED_TEST_DIR}"
        QUARN_DATA_DIR="${QUARN_DATA_DIR}"
        QUARN_MANAGED_DIR="${QUARN_MANAGED_DIR}"
        QUARN_PYTHON="${QUARN_PYTHON}"
        # SDL's flags add this to every unit that sees the platform layer; the
        # shared precompiled header is only used where it is defined alike.
        _REENTRANT)
    # The tests' own code is compiled with light optimisation: large test bodies
    # full of assertion macros take several times longer at -O2 and gain nothing.
    # The runtime they test keeps the build type's optimisation.
    if(QUARN_TEST_OPTIMIZE STREQUAL "" OR ARG_OPTIMIZED)
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)
    else()
        target_compile_options(${target} PRIVATE -O${QUARN_TEST_OPTIMIZE})
    endif()
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock Threads::Threads)
endfunction()

# Test files are compiled in batches of several files per unit (a unity build):
# each unit pays once for loading the precompiled header (mostly system time)
# and for parsing the runtime headers that the files share, where a unit per
# file pays for them again and again. The files of a test program, which holds the
# Tests folders of an area (see quarn_add_test_folders), therefore share units
# across folders: a file keeps its file-scope helpers, and any using-directive,
# in a namespace of its own (usually named after the file, inside the support
# namespace it uses). A file that cannot share a unit is marked with
# set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON).
# Every build compiles the same batches as CI (see the Makefile), so a name two
# files of a unit share fails where it is written; QUARN_TEST_UNITY_BATCH=1
# compiles every test file alone, for debugging.
set(QUARN_TEST_UNITY_BATCH 16 CACHE STRING "Test files per compiled unit (1: every file alone)")

# The engine's libraries (the runtime, the kits, the platform layer and the
# data tool's library) are compiled in batches alike: the units of one library
# parse much the same headers. Helpers at file scope in library sources need
# names of their own within a batch, as in tests. QUARN_LIBRARY_UNITY_BATCH=1
# compiles every source alone, for debugging (a rebuild after touching one
# source then compiles that source, not its whole batch).
set(QUARN_LIBRARY_UNITY_BATCH 16 CACHE STRING "Library sources per compiled unit (1: every file alone)")

# quarn_batch_library(<target> [<sources...>]): the library's sources are
# compiled QUARN_LIBRARY_UNITY_BATCH to a unit, except the sources named,
# which cannot share one.
function(quarn_batch_library target)
    if(QUARN_LIBRARY_UNITY_BATCH GREATER 1)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUARN_LIBRARY_UNITY_BATCH})
        if(ARGN)
            set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endif()
endfunction()

# quarn_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [PCH_HEADERS <headers...>] [OPTIMIZED])
# One GoogleTest executable; every test suite becomes one CTest entry named
# after it, whose tests run in one process (a process per test costs about as
# much to start as many a suite takes to run; see quarn_tests_own_process for
# the exceptions). Its units
# reuse the shared precompiled test header, or, with PCH_HEADERS, get their own
# precompiled header of those headers beside the shared ones. OPTIMIZED (with
# PCH_HEADERS only: the shared header is compiled at the tests' level) keeps
# its code at -O1 when the other tests' code is not (QUARN_TEST_OPTIMIZE).
function(quarn_add_gtest name)
    cmake_parse_arguments(ARG "OPTIMIZED" "" "SOURCES;LIBS;PCH_HEADERS" ${ARGN})
    if(NOT TARGET quarn_test_pch)
        add_library(quarn_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/TestPch.cpp)
        quarn_test_compile_settings(quarn_test_pch)
        target_precompile_headers(quarn_test_pch PRIVATE ${QUARN_TEST_PCH_HEADERS})
    endif()
    if(NOT TARGET quarn_test_main)
        add_library(quarn_test_main STATIC ${CMAKE_SOURCE_DIR}/cmake/TestMain.cpp)
        target_link_libraries(quarn_test_main PRIVATE GTest::gtest GTest::gmock)
        # Its scratch folders (cmake/ScratchFolder.h) are every test's.
        target_include_directories(quarn_test_main PUBLIC ${CMAKE_SOURCE_DIR})
        if(QUARN_TSAN)
            target_compile_definitions(quarn_test_main PRIVATE QUARN_TSAN)
        endif()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    # A program with a main of its own takes nothing of the shared entry:
    # linked beside the entry's main, whichever the linker met first would
    # be taken (the layers' libraries come after the program's own).
    set(own_main "")
    foreach(source ${ARG_SOURCES})
        file(STRINGS ${source} own_main REGEX "^int main\\(")
        if(own_main)
            break()
        endif()
    endforeach()
    if(own_main)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} quarn_test_main)
    endif()
    quarn_steps_aside_under_thread_checker(${name} TEST_PROCESS)
    if(ARG_OPTIMIZED)
        if(NOT ARG_PCH_HEADERS)
            message(FATAL_ERROR "quarn_add_gtest(${name}): OPTIMIZED needs PCH_HEADERS of its own")
        endif()
        quarn_test_compile_settings(${name} OPTIMIZED)
    else()
        quarn_test_compile_settings(${name})
    endif()
    if(ARG_PCH_HEADERS)
        target_precompile_headers(${name} PRIVATE ${QUARN_TEST_PCH_HEADERS} ${ARG_PCH_HEADERS})
    else()
        target_precompile_headers(${name} REUSE_FROM quarn_test_pch)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARN_TEST_OUTPUT_DIR})
    if(QUARN_TEST_UNITY_BATCH GREATER 1)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUARN_TEST_UNITY_BATCH})
        # GCC warns when a type with a named linkage holds one from an anonymous
        # namespace outside the main file; in a batched unit every test file is
        # an included one, so each fixture that keeps a file-local helper warns
        # (hundreds of lines a build) though all of it is in one unit alike.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
    # CTest lists the executable's tests when it loads them (cmake/TestSuites.cmake).
    set(setup ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    file(GENERATE OUTPUT ${setup} CONTENT
"set(QUARN_SUITES_TARGET [==[${name}]==])
set(QUARN_SUITES_BINARY [==[$<TARGET_FILE:${name}>]==])
set(QUARN_SUITES_WORKDIR [==[${CMAKE_CURRENT_SOURCE_DIR}]==])
set(QUARN_SUITES_OWN_PROCESS [==[$<TARGET_PROPERTY:${name},QUARN_OWN_PROCESS_SUITES>]==])
set(QUARN_SUITES_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suite_list.cmake]==])
set(QUARN_SUITES_SETUP [==[${setup}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/TestSuites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${setup})
endfunction()

# quarn_tests_own_process(<test target> <suites...>): the named suites of the
# executable run one process per test, for tests that start processes of
# their own (players, peers) or otherwise need a process to themselves.
function(quarn_tests_own_process target)
    set_property(TARGET ${target} APPEND PROPERTY QUARN_OWN_PROCESS_SUITES ${ARGN})
endfunction()

# quarn_register_kit(<target>): a kit library under External/ that the runtime links.
function(quarn_register_kit target)
    set_property(GLOBAL APPEND PROPERTY QUARN_KIT_LIBRARIES ${target})
endfunction()

# quarn_test_program(<program> <folders...>): the Tests folders named (relative
# to the root that quarn_add_test_folders is given next, e.g. Mono/Tests) form
# the program of that name instead of joining their area's shared one.
function(quarn_test_program program)
    foreach(folder ${ARGN})
        set_property(DIRECTORY PROPERTY QUARN_TEST_PROGRAM_OF_${folder} ${program})
    endforeach()
endfunction()

# quarn_add_test_folders(<root> LIBS <targets...>)
# The test files of every folder named Tests below <root>, at any depth (and of
# the folders below it), are compiled into one test executable for the area:
# <root> from the source root, slashes as underscores, then _tests (Runtime ->
# Runtime_tests). Test units and links cost the same whatever their size:
# a program for each folder made most units small and linked the runtime into
# dozens of executables. Every test suite still runs in a process of its own
# (see TestSuites.cmake), so tests of several folders share an executable but
# no process.
# What a process does before and after its tests, though, is the whole
# executable's: a folder with a global test environment (it starts the managed
# runtime or a window for every suite of its program), or with a main of its
# own, names its program with quarn_test_program, and so do folders that share
# such an environment; configuring stops when one would join the area's
# program. Adding a test file or folder never means editing a CMakeLists.
function(quarn_add_test_folders root)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB_RECURSE all_tests CONFIGURE_DEPENDS ${root}/*.cpp)
    list(FILTER all_tests INCLUDE REGEX "/Tests/")
    set(dirs "")
    foreach(f ${all_tests})
        get_filename_component(d ${f} DIRECTORY)
        list(APPEND dirs ${d})
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    list(SORT dirs)
    file(RELATIVE_PATH area ${CMAKE_SOURCE_DIR} ${root})
    string(REPLACE "/" "_" area_program ${area})
    set(area_program ${area_program}_tests)
    set(programs "")
    foreach(d ${dirs})
        file(RELATIVE_PATH folder ${root} ${d})
        get_property(program DIRECTORY PROPERTY QUARN_TEST_PROGRAM_OF_${folder})
        file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp)
        if(NOT program)
            set(program ${area_program})
            file(GLOB headers CONFIGURE_DEPENDS ${d}/*.h)
            foreach(f ${srcs} ${headers})
                file(STRINGS ${f} process_wide REGEX "AddGlobalTestEnvironment|^int main\\(")
                if(process_wide)
                    message(FATAL_ERROR "${f} sets up every process of its executable (${process_wide}); "
                        "its folder needs a program of its own: quarn_test_program(<name> ${folder}) before quarn_add_test_folders")
                endif()
            endforeach()
        endif()
        list(APPEND programs ${program})
        list(APPEND sources_of_${program} ${srcs})
    endforeach()
    list(REMOVE_DUPLICATES programs)
    foreach(program ${programs})
        quarn_add_gtest(${program} SOURCES ${sources_of_${program}} LIBS ${ARG_LIBS})
    endforeach()
endfunction()

# quarn_glob_sources(<out-var> <root>): the .cpp files below <root>, without tests.
function(quarn_glob_sources out root)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.c)
    list(FILTER srcs EXCLUDE REGEX "/Tests/")
    set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# What every benchmark unit parses, precompiled once for all of them.
set(QUARN_BENCH_PCH_HEADERS <benchmark/benchmark.h> ${QUARN_STD_PCH_HEADERS})

# quarn_add_bench(<name> SOURCES <files...> [LIBS <targets...>])
function(quarn_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT TARGET quarn_bench_pch)
        add_library(quarn_bench_pch OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/BenchPch.cpp)
        target_link_libraries(quarn_bench_pch PRIVATE benchmark::benchmark Threads::Threads)
        # As SDL's flags define it in every unit that sees the platform layer.
        target_compile_definitions(quarn_bench_pch PRIVATE _REENTRANT)
        target_precompile_headers(quarn_bench_pch PRIVATE ${QUARN_BENCH_PCH_HEADERS})
        if(NOT QUARN_TEST_OPTIMIZE STREQUAL "")
            target_compile_options(quarn_bench_pch PRIVATE -O${QUARN_TEST_OPTIMIZE})
        endif()
        # Our own entry: a benchmark that cannot measure fails its binary.
        add_library(quarn_bench_main OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/Support/BenchMain.cpp)
        target_link_libraries(quarn_bench_main PRIVATE benchmark::benchmark)
    endif()
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:quarn_bench_main>)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
    # Defined alike in every benchmark, whether or not it sees the platform
    # layer, or the shared precompiled header goes unused.
    target_compile_definitions(${name} PRIVATE _REENTRANT)
    target_precompile_headers(${name} REUSE_FROM quarn_bench_pch)
    # Alike in the shared precompiled header, which a unit of another level cannot use.
    if(NOT QUARN_TEST_OPTIMIZE STREQUAL "")
        target_compile_options(${name} PRIVATE -O${QUARN_TEST_OPTIMIZE})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARN_BENCH_OUTPUT_DIR})
    # A kit's benchmark sits in the kit's folder, which the plain build takes whole.
    if(NOT QUARN_BENCH_IN_ALL)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    set_property(GLOBAL APPEND PROPERTY QUARN_BENCHMARKS ${name})
endfunction()

# The fixed roots that stand for the sources and the build tree in the
# shipped assemblies' debug symbols (quarn_add_assembly).
set(QUARN_ASSEMBLY_SOURCE_ROOT /quarn)
set(QUARN_ASSEMBLY_BUILD_ROOT /quarn-build)

# quarn_add_assembly(<name> OUTPUT_DIR <dir> SOURCE_DIRS <dirs...> [TESTS]
#                    [REFERENCES <assembly targets...>] [SYSTEM_REFERENCES <dlls...>]
#                    [GENERATED_SOURCES <files...> GENERATED_BY <targets...>]
#                    [EXCLUDE_REGEX <regex>])
# Compiles every .cs file below the source folders with mcs into <dir>/<name>.dll
# (Tests/ folders are left out unless TESTS is given, and files whose path
# matches EXCLUDE_REGEX always), together with generated
# sources that the GENERATED_BY targets produce. A target named <name> is
# made for others to depend on; references must be defined before use. An
# assembly whose folders hold no code yet is skipped, and so are references to it.
function(quarn_add_assembly name)
    cmake_parse_arguments(ARG "TESTS" "OUTPUT_DIR;EXCLUDE_REGEX" "SOURCE_DIRS;REFERENCES;SYSTEM_REFERENCES;EXTRA_FLAGS;GENERATED_SOURCES;GENERATED_BY" ${ARGN})
    set(srcs "")
    foreach(d ${ARG_SOURCE_DIRS})
        file(GLOB_RECURSE s CONFIGURE_DEPENDS ${d}/*.cs)
        if(NOT ARG_TESTS)
            list(FILTER s EXCLUDE REGEX "/Tests/")
        endif()
        if(ARG_EXCLUDE_REGEX)
            list(FILTER s EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
        endif()
        list(APPEND srcs ${s})
    endforeach()
    if(NOT srcs)
        message(STATUS "Assembly ${name}: no sources yet, not built")
        set_property(GLOBAL APPEND PROPERTY QUARN_EMPTY_ASSEMBLIES ${name})
        return()
    endif()
    list(SORT srcs)
    list(APPEND srcs ${ARG_GENERATED_SOURCES})
    set(out ${ARG_OUTPUT_DIR}/${name}.dll)
    set(refs "")
    set(deps "")
    get_property(empty GLOBAL PROPERTY QUARN_EMPTY_ASSEMBLIES)
    foreach(r ${ARG_REFERENCES})
        if(TARGET ${r})
            get_target_property(rfile ${r} QUARN_ASSEMBLY_FILE)
            list(APPEND refs -r:${rfile})
            list(APPEND deps ${r} ${rfile})
        elseif(NOT r IN_LIST empty)
            message(FATAL_ERROR "Assembly ${name} references ${r}, which is not defined yet")
        endif()
    endforeach()
    foreach(r ${ARG_SYSTEM_REFERENCES})
        list(APPEND refs -r:${r})
    endforeach()
    # The debug symbols of an assembly that ships (and the precompiled code
    # made from them) name each source file: under fixed roots, not the
    # clone's and build tree's folders, so that the Data is the same bytes
    # wherever it is built and carries no path of the machine that built it.
    # Stack traces keep file and line. The build tree comes first: the first
    # prefix that matches is taken, and it may lie inside the sources. Test
    # assemblies keep the real paths, which their tests and a developer's
    # editor follow.
    set(pathmap "")
    if(NOT ARG_TESTS)
        set(pathmap "-pathmap:${CMAKE_BINARY_DIR}/=${QUARN_ASSEMBLY_BUILD_ROOT}/,${CMAKE_SOURCE_DIR}/=${QUARN_ASSEMBLY_SOURCE_ROOT}/")
    endif()
    # The compiler splits a response file's lines at blanks outside double
    # quotes: each path is quoted, wherever the clone lies.
    set(rsp ${CMAKE_CURRENT_BINARY_DIR}/${name}.sources)
    list(JOIN srcs "\"\n\"" srclines)
    file(WRITE ${rsp}.in "\"${srclines}\"\n")
    configure_file(${rsp}.in ${rsp} COPYONLY)
    add_custom_command(OUTPUT ${out}
        COMMAND ${QUARN_MCS} -nologo -target:library -debug -optimize+ -warnaserror+ ${pathmap}
                -out:${out} ${refs} ${ARG_EXTRA_FLAGS} @${rsp}
        DEPENDS ${srcs} ${deps} ${rsp} ${ARG_GENERATED_BY}
        COMMENT "Compiling managed assembly ${name}"
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${out})
    set_target_properties(${name} PROPERTIES QUARN_ASSEMBLY_FILE ${out})
    if(NOT ARG_TESTS)
        # The compiler's arguments, one a line, for the test that compiles the
        # assembly again from a second clone of the sources.
        string(REPLACE ";" "\n" arglines "-nologo;-target:library;-debug;-optimize+;-warnaserror+;${pathmap};-out:${out};${refs};${ARG_EXTRA_FLAGS};@${rsp}")
        string(REGEX REPLACE "\n\n+" "\n" arglines "${arglines}")
        set(argfile ${CMAKE_CURRENT_BINARY_DIR}/${name}.arguments)
        file(WRITE ${argfile}.in "${arglines}\n")
        configure_file(${argfile}.in ${argfile} COPYONLY)
        set_target_properties(${name} PROPERTIES QUARN_ASSEMBLY_ARGUMENTS ${argfile})
    endif()
endfunction()

# quarn_add_managed_tests(<name> SOURCE_DIR <dir> [REFERENCES <assemblies...>] [FILTER <substring>])
# Compiles the C# tests in <dir> and runs them in the embedded runtime through
# quarn-managed-tests as one CTest entry.
function(quarn_add_managed_tests name)
    cmake_parse_arguments(ARG "" "SOURCE_DIR;FILTER" "REFERENCES" ${ARGN})
    quarn_add_assembly(${name} TESTS OUTPUT_DIR ${QUARN_MANAGED_TEST_DIR}
        SOURCE_DIRS ${ARG_SOURCE_DIR}
        REFERENCES QuarnTesting ${ARG_REFERENCES})
    set(filter "")
    if(ARG_FILTER)
        set(filter --filter ${ARG_FILTER})
    endif()
    add_test(NAME ${name}
        COMMAND quarn-managed-tests ${QUARN_MANAGED_TEST_DIR}/${name}.dll ${filter})
    add_dependencies(quarn-managed-tests ${name})
    # Under the thread checker the runner steps aside as it starts the
    # runtime (quarn_steps_aside_under_thread_checker), and the suite shows
    # as skipped.
    if(QUARN_TSAN)
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
endfunction()
