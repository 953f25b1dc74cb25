# cmake -DEXE=orvane.exe -DOBJDUMP=objdump -P gpu_exports_check.cmake
# Fails unless the exe's export table names both symbols by which the
# drivers of two-GPU laptops pick the fast GPU.
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed (${rc})")
endif()
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" table)
if(table EQUAL -1)
    message(FATAL_ERROR "${EXE} has no export table")
endif()
string(SUBSTRING "${dump}" ${table} -1 exports)
foreach(symbol NvOptimusEnablement AmdPowerXpressRequestHighPerformance)
    if(NOT exports MATCHES "\\] ${symbol}\n")
        message(FATAL_ERROR "${EXE} does not export ${symbol}")
    endif()
endforeach()
message(STATUS "both GPU-selection symbols are exported")
