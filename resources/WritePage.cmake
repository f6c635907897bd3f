# Writes a map page: the page text of resources/<page>.html with what both pages share put in
# place of each line "@HOST_SCRIPT <part>@" (resources/HostPage.js), "@HOST_STYLE <part>@"
# (HostPage.css) and "@HOST_MARKUP <part>@" (HostPage.html), and, for the GSI page, Debian's
# Leaflet (script and style sheet) in place of @LEAFLET_JS@ and @LEAFLET_CSS@, so the page loads
# no script from the internet. Run as cmake -DPAGE=... -DHOST_SCRIPT=... -DHOST_STYLE=...
# -DHOST_MARKUP=... [-DLEAFLET_DIR=...] -DOUTPUT=... -P WritePage.cmake.
foreach(var PAGE HOST_SCRIPT HOST_STYLE HOST_MARKUP OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "WritePage.cmake: ${var} not given")
    endif()
endforeach()

file(READ "${PAGE}" page)
string(REPLACE "\r\n" "\n" page "${page}")
# The byte order mark stays first; the page's first line may then be a part as any other is.
string(ASCII 239 187 191 byteOrderMark)
string(SUBSTRING "${page}" 0 3 pageStart)
if(pageStart STREQUAL byteOrderMark)
    string(SUBSTRING "${page}" 3 -1 page)
else()
    set(byteOrderMark "")
endif()
set(page "\n${page}")

# The text of one part of a shared file: from the line after its marker line to the line before
# the next part's (blank lines at its end left out), each line but an empty one indented by
# <indent>.
function(shared_part file markerStart markerEnd part indent result)
    file(READ "${file}" shared)
    string(REPLACE "\r\n" "\n" shared "${shared}")
    set(marker "\n${markerStart}${part}${markerEnd}\n")
    string(FIND "${shared}" "${marker}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${file} has no part ${part} (named in ${PAGE})")
    endif()
    string(LENGTH "${marker}" markerLength)
    math(EXPR start "${at} + ${markerLength}")
    string(SUBSTRING "${shared}" ${start} -1 text)
    string(FIND "${text}" "\n${markerStart}" next)
    if(NOT next EQUAL -1)
        string(SUBSTRING "${text}" 0 ${next} text)
    endif()
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(REGEX REPLACE "\n([^\n])" "\n${indent}\\1" text "\n${text}")
    string(SUBSTRING "${text}" 1 -1 text)
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Each line "@HOST_<kind> <part>@" of the page, by the kind's file and its marker lines.
foreach(kind SCRIPT STYLE MARKUP)
    if(kind STREQUAL "SCRIPT")
        set(markerStart "// @part ")
        set(markerEnd "")
    elseif(kind STREQUAL "STYLE")
        set(markerStart "/* @part ")
        set(markerEnd " */")
    else()
        set(markerStart "<!-- @part ")
        set(markerEnd " -->")
    endif()
    set(placeholder "\n([ ]*)@HOST_${kind} ([a-z-]+)@\n")
    string(REGEX MATCH "${placeholder}" found "${page}")
    while(found)
        set(indent "${CMAKE_MATCH_1}")
        shared_part("${HOST_${kind}}" "${markerStart}" "${markerEnd}" "${CMAKE_MATCH_2}" "${indent}" text)
        string(REPLACE "${found}" "\n${text}\n" page "${page}")
        string(REGEX MATCH "${placeholder}" found "${page}")
    endwhile()
endforeach()
string(REGEX MATCH "@HOST_[A-Z]*[^\n]*" left "${page}")
if(left)
    message(FATAL_ERROR "${PAGE}: \"${left}\" is not a line of the form \"@HOST_SCRIPT|STYLE|MARKUP <part>@\"")
endif()
string(SUBSTRING "${page}" 1 -1 page)
set(page "${byteOrderMark}${page}")

if(DEFINED LEAFLET_DIR)
    file(READ "${LEAFLET_DIR}/leaflet.min.js" script)
    file(READ "${LEAFLET_DIR}/leaflet.css" style)

    # The source map comments would point at files the page does not carry.
    string(REGEX REPLACE "//# sourceMappingURL=[^\n]*" "" script "${script}")
    string(REGEX REPLACE "/\\*# sourceMappingURL=[^*]*\\*/" "" style "${style}")

    # Inline text must not end its element early.
    string(TOLOWER "${script}" lowerScript)
    string(TOLOWER "${style}" lowerStyle)
    string(FIND "${lowerScript}" "</script" scriptEnd)
    string(FIND "${lowerScript}" "<!--" scriptComment)
    string(FIND "${lowerStyle}" "</style" styleEnd)
    if(NOT scriptEnd EQUAL -1 OR NOT scriptComment EQUAL -1 OR NOT styleEnd EQUAL -1)
        message(FATAL_ERROR "Leaflet's text would end its element in the page; it cannot be embedded as it is")
    endif()

    foreach(marker "@LEAFLET_JS@" "@LEAFLET_CSS@")
        string(FIND "${page}" "${marker}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${PAGE} lacks the line ${marker}")
        endif()
    endforeach()

    set(notice "/* Leaflet, (c) 2010-2019 Vladimir Agafonkin, (c) 2010-2011 CloudMade; BSD 2-clause licence. From ${LEAFLET_DIR}. */")
    string(REPLACE "@LEAFLET_JS@" "${notice}\n${script}" page "${page}")
    string(REPLACE "@LEAFLET_CSS@" "${style}" page "${page}")
endif()

# CR LF line ends throughout.
string(REPLACE "\r\n" "\n" page "${page}")
string(REPLACE "\n" "\r\n" page "${page}")
file(WRITE "${OUTPUT}.tmp" "${page}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
