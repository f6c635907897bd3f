# Writes the GSI map page: the page text of resources/gsi.html with Debian's Leaflet (script and
# style sheet) put in place of @LEAFLET_JS@ and @LEAFLET_CSS@, so the page loads no script from
# the internet. Run as cmake -DPAGE=... -DLEAFLET_DIR=... -DOUTPUT=... -P EmbedLeaflet.cmake.
foreach(var PAGE LEAFLET_DIR OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "EmbedLeaflet.cmake: ${var} not given")
    endif()
endforeach()

file(READ "${PAGE}" page)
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

# CR LF line ends throughout, like the other page.
string(REPLACE "\r\n" "\n" page "${page}")
string(REPLACE "\n" "\r\n" page "${page}")
file(WRITE "${OUTPUT}.tmp" "${page}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
