# Warnings for every target of the project; CI turns them into errors.
add_compile_options(-Wall -Wextra -Wpedantic)
if(CALDRIX_WERROR)
    add_compile_options(-Werror)
endif()

if(CALDRIX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Binaries land in one folder per kind so tools can be run as build/tools/NAME.
function(caldrix_output_directory target kind)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/${kind}")
endfunction()
