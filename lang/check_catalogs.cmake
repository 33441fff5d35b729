# Fails when a translatable text of the sources has no translation in one of
# the catalogs: extracts a fresh template and compares every catalog with it.
# Untranslated and fuzzy entries count as missing.
#   cmake -DXGETTEXT=... -DMSGCMP=... -DSOURCE_DIR=... -DWORK_DIR=...
#         -DCATALOGS="a.po;b.po" -P check_catalogs.cmake
set(OUTPUT ${WORK_DIR}/messages.pot)
file(MAKE_DIRECTORY ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/extract.cmake)

# Every line the program logs for the user goes through the catalog, but for
# the frame server's lines, which stay in English on purpose, and "%s", which
# passes on a text translated where it was made.
set(english_on_purpose
    "%s"
    "Creating server at %s:%u"
    "Could not listen at the specified port !"
    "ERROR: couldn't get the address we bound to"
    "Server listening at %s:%u"
    "Error: couldn't accept a new connection"
    "New client connection from %s:%u accepted"
    "Sound connection from %s:%u accepted"
    "Deleting socket."
    "Refused a connection from an unknown client: its owner cannot be checked."
    "Refused the connection from %s:%u: it belongs to another user."
    "Refused the connection from %s:%u: its encoder was stopped before it "
    "Refused the connection from %s:%u: its client has already closed it."
    "Refused the connection from %s:%u: no process holds it any more.")
set(untranslated)
foreach(source IN LISTS sources)
    file(READ ${SOURCE_DIR}/${source} text)
    string(REGEX MATCHALL "wxLog[A-Za-z]*\\([ \n]*\"[^\"]*\"" calls "${text}")
    foreach(call IN LISTS calls)
        string(REGEX REPLACE "^wxLog[A-Za-z]*\\([ \n]*\"([^\"]*)\"$" "\\1" literal "${call}")
        list(FIND english_on_purpose "${literal}" known)
        if(known EQUAL -1)
            list(APPEND untranslated "${source}: \"${literal}\"")
        endif()
    endforeach()
endforeach()
if(untranslated)
    list(JOIN untranslated "\n  " listed)
    message(FATAL_ERROR "Lines logged without translation:\n  ${listed}\n"
                        "Wrap them in _() or, for a frame-server line, add them to the list in "
                        "check_catalogs.cmake.")
endif()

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
