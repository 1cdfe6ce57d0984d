# cmake -DMONO=<mono> -DASSEMBLY=<dll> -DSEARCH=<folders, colon-separated> -P PrecompileAssembly.cmake
# Compiles ASSEMBLY ahead of time into ASSEMBLY.so as the data tool does
# ("mono --debug --aot"), its references found in SEARCH. The compiler's
# progress report is shown only when it fails, and then no code is left
# behind: code from an earlier build of the assembly would be refused by the
# runtime anyway, silently.
# The image holds the assembly's own methods only. The runtime still compiles
# the wrapper of each internal call the first time the call is made (about
# 190K instructions each, some 85 before the first frame): this compiler
# writes those wrappers into full images alone, and the runtime refuses a full
# image unless it runs without its compiler. The hybrid and direct-icalls
# forms carry no wrappers either.
set(ENV{MONO_PATH} "${SEARCH}")
execute_process(COMMAND ${MONO} --debug --aot=outfile=${ASSEMBLY}.so ${ASSEMBLY}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${ASSEMBLY}.so)
    file(REMOVE ${ASSEMBLY}.so)
    message(FATAL_ERROR "Could not precompile ${ASSEMBLY}:\n${output}")
endif()
