# The layers of LAYERS.md held by the linker: each layer of the engine is a
# library of its own, linked only to the layers below it, and each is linked
# once more alone, every object of it kept, against those layers only. A
# name that only a higher layer defines is then undefined at that link,
# whatever spelling reached it (a declaration of one's own, a macro, a
# template), and the build stops there. What the linker cannot see (an
# include that reaches up without a call, a weak definition a higher layer
# overrides, the circles and the floors inside a layer) the layer check
# reads (Tools/LayerCheck).

set(QUARN_LAYER_TABLE ${CMAKE_CURRENT_LIST_DIR}/../Tools/LayerCheck/layer_table.py)
set(QUARN_LAYER_LINK_MAIN ${CMAKE_CURRENT_LIST_DIR}/LayerLinksAlone.cpp)

# quarn_sources_by_layer(<prefix> <sources...>): sets <prefix>_<layer> in
# the caller to the sources of each layer's number, as the table of LAYERS.md
# places them (a generated source by its place in the generated folder, as
# if it sat at the root). A source in no layer stops the configuration.
function(quarn_sources_by_layer prefix)
    set(listing "")
    foreach(source ${ARGN})
        cmake_path(IS_PREFIX QUARN_GENERATED_DIR "${source}" NORMALIZE generated)
        if(generated)
            file(RELATIVE_PATH relative "${QUARN_GENERATED_DIR}" "${source}")
        else()
            file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${source}")
        endif()
        string(APPEND listing "${relative}\n")
        set(source_of_${relative} "${source}")
    endforeach()
    set(listing_file ${CMAKE_CURRENT_BINARY_DIR}/${prefix}.layer-sources)
    file(WRITE ${listing_file} "${listing}")
    execute_process(COMMAND ${QUARN_PYTHON} ${QUARN_LAYER_TABLE} --root ${CMAKE_SOURCE_DIR} --layers ${listing_file}
        OUTPUT_VARIABLE placed ERROR_VARIABLE refused RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "The layer table (LAYERS.md) places not every source:\n${refused}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LAYERS.md ${QUARN_LAYER_TABLE})
    string(REPLACE "\n" ";" placed "${placed}")
    set(layers "")
    foreach(line ${placed})
        if(line MATCHES "^([0-9]+) (.*)$")
            list(APPEND ${prefix}_${CMAKE_MATCH_1} "${source_of_${CMAKE_MATCH_2}}")
            list(APPEND layers ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES layers)
    foreach(layer ${layers})
        set(${prefix}_${layer} "${${prefix}_${layer}}" PARENT_SCOPE)
    endforeach()
endfunction()

# quarn_layer_links_alone(<library>): an executable of every object of the
# library, linked to what the library links and to nothing else, built with
# everything else. Nothing runs it: its link is the check.
function(quarn_layer_links_alone library)
    set(check ${library}_links_alone)
    add_executable(${check} ${QUARN_LAYER_LINK_MAIN})
    target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
    set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-links)
    set_property(GLOBAL APPEND PROPERTY QUARN_LAYER_LINK_CHECKS ${check})
endfunction()
