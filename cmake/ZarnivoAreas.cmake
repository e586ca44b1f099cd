# Adds every subfolder of the current folder that has a CMakeLists.txt: tests and benchmarks
# keep one folder per area of the program, and an area's folder comes with the area.
function(zarnivo_add_area_subdirectories)
    file(GLOB areas LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(area IN LISTS areas)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
            add_subdirectory(${area})
        endif()
    endforeach()
endfunction()
