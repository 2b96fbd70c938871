# Warnings for every target of the project; CI turns them into errors.
add_compile_options(-Wall -Wextra -Wpedantic)
if(CALDRIX_WERROR)
    add_compile_options(-Werror)
endif()

if(CALDRIX_SANITIZE)
    # Every report ends the process, so it fails the test that produced it.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Shared in the presets that build tests: every test and benchmark would
# otherwise carry its own copy of the whole program (some 400 MB each with
# sanitizers and debug information) and take seconds to link. Calls inside a
# library stay direct, as in a static build.
if(CALDRIX_SHARED_LIBS)
    set(CALDRIX_LIBRARY_TYPE SHARED)
    add_compile_options(-fno-semantic-interposition)
    # Each library links against what it uses, so a call into a higher layer
    # (or into the program) fails its link, not a later one.
    if(NOT CALDRIX_SANITIZE)
        string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,--no-undefined")
    endif()
else()
    set(CALDRIX_LIBRARY_TYPE STATIC)
endif()

# lld links in a fifth of the default linker's time; linking the test
# programs was a tenth of a cold build.
find_program(CALDRIX_LLD ld.lld)
if(CALDRIX_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# A compiler cache shared by every clone on the machine: paths below the
# clone's root count relative to it, and the build folder is left out of the
# hash (debug information then names the folder of the first build). The
# sloppiness lets it cache sources compiled with a precompiled header.
find_program(CALDRIX_CCACHE ccache)
if(CALDRIX_CCACHE)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CALDRIX_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# Binaries land in one folder per kind so tools can be run as build/tools/NAME.
function(caldrix_output_directory target kind)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/${kind}")
endfunction()

# Precompiled headers (cmake/pch): one for the application's layers, one
# shared by every test program; the Qt widget and test headers are most of
# their sources' compile time. The smaller libraries gained nothing from
# one: loading it cost what parsing saved. Turned off, a source that leans
# on them for an include of its own fails to build.
option(CALDRIX_PRECOMPILE "Precompile the headers most sources include" ON)
if(CALDRIX_PRECOMPILE)
    # A header that cannot be used is an error in CI, not a silent slow build.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
    # From a precompiled header GCC 12 no longer keeps its late warnings out
    # of the standard library's own inlined string and allocator code, and
    # reports there what it does not report without the header. These are
    # the warnings it then gets wrong; the sanitized build catches the real
    # overflows and mismatched deallocations.
    # A header restored by the compiler cache would be refused by clang for
    # the build time it records.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        foreach(warning array-bounds stringop-overflow stringop-overread restrict mismatched-new-delete)
            add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-${warning}>)
        endforeach()
    endif()
endif()

# caldrix_precompile(TARGET Widgets|Tests)
function(caldrix_precompile target header)
    if(CALDRIX_PRECOMPILE)
        target_precompile_headers(${target} PRIVATE
            "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${header}.h>")
    endif()
endfunction()

# A test program: compiled against caldrix_test_headers, with the header
# precompiled once for all of them (caldrix_test_pch), and folders of its own
# for settings, data and cache (tests/support/PrivateHome.cpp).
function(caldrix_test_program target)
    target_link_libraries(${target} PRIVATE caldrix_test_headers)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PrivateHome.cpp)
    if(CALDRIX_PRECOMPILE)
        target_precompile_headers(${target} REUSE_FROM caldrix_test_pch)
    endif()
endfunction()
