# Writes a map page: the page text of resources/<page>.html with the shared host script
# (resources/HostPage.js) put in place of each line "@HOST_SCRIPT <part>@", and, for the GSI page,
# Debian's Leaflet (script and style sheet) in place of @LEAFLET_JS@ and @LEAFLET_CSS@, so the page
# loads no script from the internet. Run as
# cmake -DPAGE=... -DHOST_SCRIPT=... [-DLEAFLET_DIR=...] -DOUTPUT=... -P WritePage.cmake.
foreach(var PAGE HOST_SCRIPT OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "WritePage.cmake: ${var} not given")
    endif()
endforeach()

file(READ "${PAGE}" page)
file(READ "${HOST_SCRIPT}" hostScript)
string(REPLACE "\r\n" "\n" page "${page}")
string(REPLACE "\r\n" "\n" hostScript "${hostScript}")

# The text of one part of the host script: from the line after "// @part <part>" to the line
# before the next part (blank lines at its end left out), each line indented by <indent>.
function(host_script_part part indent result)
    set(marker "\n// @part ${part}\n")
    string(FIND "${hostScript}" "${marker}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${HOST_SCRIPT} has no part ${part} (named in ${PAGE})")
    endif()
    string(LENGTH "${marker}" markerLength)
    math(EXPR start "${at} + ${markerLength}")
    string(SUBSTRING "${hostScript}" ${start} -1 text)
    string(FIND "${text}" "\n// @part " next)
    if(NOT next EQUAL -1)
        string(SUBSTRING "${text}" 0 ${next} text)
    endif()
    string(REGEX REPLACE "\n+$" "" text "${text}")
    # Empty lines stay empty; every other line takes the indent of the page's line.
    string(REGEX REPLACE "\n([^\n])" "\n${indent}\\1" text "\n${text}")
    string(SUBSTRING "${text}" 1 -1 text)
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

set(placeholder "\n([ ]*)@HOST_SCRIPT ([a-z-]+)@\n")
string(REGEX MATCH "${placeholder}" found "${page}")
while(found)
    set(indent "${CMAKE_MATCH_1}")
    set(part "${CMAKE_MATCH_2}")
    host_script_part("${part}" "${indent}" text)
    string(REPLACE "${found}" "\n${text}\n" page "${page}")
    string(REGEX MATCH "${placeholder}" found "${page}")
endwhile()
string(FIND "${page}" "@HOST_SCRIPT" left)
if(NOT left EQUAL -1)
    message(FATAL_ERROR "${PAGE}: a line with @HOST_SCRIPT is not of the form \"@HOST_SCRIPT <part>@\"")
endif()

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
