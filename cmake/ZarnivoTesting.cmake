# zarnivo_add_test(NAME SOURCES file... LIBRARIES lib... [LABELS label...] [TIMEOUT seconds])
# A Qt Test executable run headless by CTest. Tests find the built data folder and the program
# through ZARNIVO_DAT_DIR and ZARNIVO_RUNTIME_DIR.
find_package(Qt6 REQUIRED COMPONENTS Test)

# The executable of a Qt Test suite, with the places of the built data folder, the program and
# the sources.
function(zarnivo_test_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    target_compile_definitions(${name} PRIVATE
        ZARNIVO_DAT_DIR="${ZARNIVO_DAT_DIR}"
        ZARNIVO_RUNTIME_DIR="${ZARNIVO_RUNTIME_DIR}"
        ZARNIVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

function(zarnivo_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    zarnivo_test_executable(${name} SOURCES ${ARG_SOURCES} LIBRARIES ${ARG_LIBRARIES})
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

# zarnivo_add_x11_run(NAME [SCREEN WIDTHxHEIGHT] [AS TESTNAME]): runs the Qt Test executable NAME
# a second time, as NAME_x11 (or TESTNAME), on Xvfb with a window manager (label x11), for what a
# real X server, mouse and focus do differently; on a 1280x1024 screen unless SCREEN says otherwise.
function(zarnivo_add_x11_run name)
    cmake_parse_arguments(ARG "" "SCREEN;AS" "" ${ARGN})
    if(NOT ARG_AS)
        set(ARG_AS ${name}_x11)
    endif()
    if(NOT ARG_SCREEN)
        set(ARG_SCREEN 1280x1024)
    endif()
    add_test(NAME ${ARG_AS} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/on-xvfb.sh $<TARGET_FILE:${name}>)
    get_test_property(${name} TIMEOUT timeout)
    if(NOT timeout)
        set(timeout 300)
    endif()
    # The test's own environment, on the X server instead of offscreen.
    get_test_property(${name} ENVIRONMENT environment)
    if(NOT environment)
        set(environment "LANG=C.UTF-8")
    endif()
    list(FILTER environment EXCLUDE REGEX "^QT_QPA_PLATFORM=")
    set_tests_properties(${ARG_AS} PROPERTIES
        ENVIRONMENT "${environment};QT_QPA_PLATFORM=xcb;ZARNIVO_XVFB_SCREEN=${ARG_SCREEN}x24"
        TIMEOUT ${timeout}
        LABELS "x11;no-sanitizer"
        RUN_SERIAL TRUE)
endfunction()

# zarnivo_add_x11_test(NAME SOURCES file... LIBRARIES lib... [SCREENS WIDTHxHEIGHT...]): a Qt Test
# executable that only means something on a real X server (xdotool drives it, or it watches what
# the window manager sees), run on Xvfb with a window manager only: once per screen size, as
# NAME_x11 for the first and NAME_x11_WIDTHxHEIGHT for the others.
function(zarnivo_add_x11_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;SCREENS" ${ARGN})
    zarnivo_test_executable(${name} SOURCES ${ARG_SOURCES} LIBRARIES ${ARG_LIBRARIES})
    if(NOT ARG_SCREENS)
        set(ARG_SCREENS 1280x1024)
    endif()
    list(GET ARG_SCREENS 0 first)
    foreach(screen IN LISTS ARG_SCREENS)
        if(screen STREQUAL first)
            zarnivo_add_x11_run(${name} SCREEN ${screen})
        else()
            zarnivo_add_x11_run(${name} SCREEN ${screen} AS ${name}_x11_${screen})
        endif()
    endforeach()
endfunction()
