# zarnivo_add_test(NAME SOURCES file... LIBRARIES lib... [LABELS label...] [TIMEOUT seconds])
# A Qt Test executable run headless by CTest. Tests find the built data folder and the program
# through ZARNIVO_DAT_DIR and ZARNIVO_RUNTIME_DIR.
find_package(Qt6 REQUIRED COMPONENTS Test)

function(zarnivo_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    target_compile_definitions(${name} PRIVATE
        ZARNIVO_DAT_DIR="${ZARNIVO_DAT_DIR}"
        ZARNIVO_RUNTIME_DIR="${ZARNIVO_RUNTIME_DIR}"
        ZARNIVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8"
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}")
endfunction()
