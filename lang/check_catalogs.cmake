# Fails when a translatable text of the sources has no translation in one of
# the catalogs: extracts a fresh template and compares every catalog with it.
# Untranslated and fuzzy entries count as missing.
#   cmake -DXGETTEXT=... -DMSGCMP=... -DSOURCE_DIR=... -DWORK_DIR=...
#         -DCATALOGS="a.po;b.po" -P check_catalogs.cmake
set(OUTPUT ${WORK_DIR}/messages.pot)
file(MAKE_DIRECTORY ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/extract.cmake)

set(failed)
foreach(catalog IN LISTS CATALOGS)
    execute_process(COMMAND ${MSGCMP} ${catalog} ${OUTPUT} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        list(APPEND failed ${catalog})
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "Texts without a translation in: ${failed}\n"
                        "Run: cmake --build build --target update-po, then translate them.")
endif()
message(STATUS "Every translatable text has a translation in: ${CATALOGS}")
