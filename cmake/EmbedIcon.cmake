# Writes a C++ header holding PNG files as byte arrays, one per size, and a
# table of them, so that the program carries its window icon "sample".
#   cmake -DOUTPUT=header -DSIZES="16;32" -DPNGS="a.png;b.png" -P EmbedIcon.cmake

list(LENGTH SIZES count)
list(LENGTH PNGS png_count)
if(NOT count EQUAL png_count OR count EQUAL 0)
    message(FATAL_ERROR "EmbedIcon: give as many sizes as PNG files")
endif()

set(text "// Generated at build time from data/icons/tarvion.svg; do not edit.\n")
string(APPEND text "// The window icon \"sample\" at each size the window carries.\n")
string(APPEND text "#include <cstddef>\n\nnamespace sample_icon\n{\n")

set(table "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    list(GET SIZES ${i} size)
    list(GET PNGS ${i} png)
    file(READ ${png} hex HEX)
    # Forty bytes a line keeps the header readable in an editor.
    string(LENGTH "${hex}" hex_length)
    set(bytes "")
    foreach(start RANGE 0 ${hex_length} 80)
        string(SUBSTRING "${hex}" ${start} 80 chunk)
        if(NOT chunk STREQUAL "")
            string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," chunk "${chunk}")
            string(APPEND bytes "    ${chunk}\n")
        endif()
    endforeach()
    string(APPEND text "const unsigned char png_${size}[] = {\n${bytes}};\n")
    string(APPEND table "    {${size}, png_${size}, sizeof png_${size}},\n")
endforeach()

string(APPEND text "\nstruct Image\n{\n    int size;\n    const unsigned char* png;\n    std::size_t length;\n};\n\n")
string(APPEND text "const Image images[] = {\n${table}};\n}\n")

file(WRITE ${OUTPUT} "${text}")
