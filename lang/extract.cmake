# Writes the translation template OUTPUT from the program's sources.
#   cmake -DXGETTEXT=... -DSOURCE_DIR=... -DOUTPUT=... [-DVERSION=...] -P extract.cmake
# The sources are listed when the script runs, so a new file is never missed.
foreach(var XGETTEXT SOURCE_DIR OUTPUT)
    if(NOT ${var})
        message(FATAL_ERROR "extract.cmake needs -D${var}=...")
    endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
    ${SOURCE_DIR}/settings/*.cpp ${SOURCE_DIR}/settings/*.h
    ${SOURCE_DIR}/tray/*.cpp ${SOURCE_DIR}/tray/*.h
    ${SOURCE_DIR}/recording/*.cpp ${SOURCE_DIR}/recording/*.h
    ${SOURCE_DIR}/notify/*.cpp ${SOURCE_DIR}/notify/*.h
    ${SOURCE_DIR}/capture/*.cpp ${SOURCE_DIR}/capture/*.h
    ${SOURCE_DIR}/stream/*.cpp ${SOURCE_DIR}/stream/*.h
    ${SOURCE_DIR}/encoder/*.cpp ${SOURCE_DIR}/encoder/*.h
    ${SOURCE_DIR}/sound/*.cpp ${SOURCE_DIR}/sound/*.h
    ${SOURCE_DIR}/overlay/*.cpp ${SOURCE_DIR}/overlay/*.h
    ${SOURCE_DIR}/x11/*.cpp ${SOURCE_DIR}/x11/*.h)
list(SORT sources)

execute_process(
    COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8
            -k_ -kwxTRANSLATE -kwxPLURAL:1,2 --add-comments=TRANSLATORS
            --package-name=Tarvion --package-version=${VERSION}
            -o ${OUTPUT} ${sources}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "xgettext failed")
endif()
