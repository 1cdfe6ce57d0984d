# Runs the generator on a table full of mistakes: it must fail, write nothing,
# and name every mistake with its line.
file(REMOVE_RECURSE ${OUTPUT_DIR})
file(MAKE_DIRECTORY ${OUTPUT_DIR})
execute_process(COMMAND ${GENERATOR} --cs ${OUTPUT_DIR}/out.cs --header ${OUTPUT_DIR}/out.h
        --header-include out.h --source ${OUTPUT_DIR}/out.cpp ${FIXTURE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(status EQUAL 0)
    message(FATAL_ERROR "the generator accepted a table with mistakes")
endif()
if(EXISTS ${OUTPUT_DIR}/out.cs OR EXISTS ${OUTPUT_DIR}/out.cpp)
    message(FATAL_ERROR "the generator wrote output despite errors")
endif()
foreach(expected
        "Mistakes.bindings:1: error: a call outside any class or struct"
        "Mistakes.bindings:10: error: expected a parameter as 'Type name'"
        "Mistakes.bindings:11: error: 'get' given twice"
        "Mistakes.bindings:12: error: 'Vector3' is declared twice"
        "Mistakes.bindings:13: error: expected 'struct Name = NativeType \"Header.h\"'")
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the generator did not report: ${expected}")
    endif()
endforeach()

# The same table without its syntax errors reaches the checks of the calls.
file(STRINGS ${FIXTURE} lines)
set(clean "")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "Broken|get; get|^static int Orphan|^struct Vector3|^struct Loose|Fine")
        string(APPEND clean "${line}\n")
    endif()
endforeach()
file(WRITE ${OUTPUT_DIR}/Calls.bindings "struct Vector3 = Vector3f \"Runtime/Math/Vector3.h\"\nstruct Point = Point2 \"Point.h\"\n    void Bump()\n${clean}")
execute_process(COMMAND ${GENERATOR} --cs ${OUTPUT_DIR}/out.cs --header ${OUTPUT_DIR}/out.h
        --header-include out.h --source ${OUTPUT_DIR}/out.cpp ${OUTPUT_DIR}/Calls.bindings
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(status EQUAL 0)
    message(FATAL_ERROR "the generator accepted calls with mistakes")
endif()
foreach(expected
        "error: \"QuarnEngine.Sample::Twice\" is registered twice (first at"
        "error: 'out string': references are returned, not passed back through parameters"
        "error: unknown type 'Missing': declare it with 'class', 'struct' or 'enum'"
        "error: instance calls on a value type are not supported"
        "error: value type 'Vector3' passed by value to native code: pass it by ref"
        "error: only methods can be 'override'"
        "error: 'by value' is only for a value-type property with a getter alone")
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the generator did not report: ${expected}")
    endif()
endforeach()
