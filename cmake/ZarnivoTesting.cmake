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

# zarnivo_webengine_test(NAME): NAME runs the web engine. Chromium and AddressSanitizer do not
# mix, and the engine refuses its sandbox as root: only tests and CI turn it off, through the
# environment.
function(zarnivo_webengine_test name)
    get_test_property(${name} ENVIRONMENT environment)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${environment};QTWEBENGINE_DISABLE_SANDBOX=1"
        LABELS "webengine;no-sanitizer")
endfunction()

# zarnivo_add_x11_run(NAME): runs the Qt Test executable NAME a second time, as NAME_x11, on Xvfb
# with a window manager (label x11), for what a real X server, mouse and focus do differently.
function(zarnivo_add_x11_run name)
    add_test(NAME ${name}_x11 COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/on-xvfb.sh $<TARGET_FILE:${name}>)
    get_test_property(${name} TIMEOUT timeout)
    # The test's own environment, on the X server instead of offscreen.
    get_test_property(${name} ENVIRONMENT environment)
    list(FILTER environment EXCLUDE REGEX "^QT_QPA_PLATFORM=")
    set_tests_properties(${name}_x11 PROPERTIES
        ENVIRONMENT "${environment};QT_QPA_PLATFORM=xcb"
        TIMEOUT ${timeout}
        LABELS "x11;no-sanitizer"
        RUN_SERIAL TRUE)
endfunction()
