# Checks resources/WritePage.cmake on small pages: each "@HOST_<kind> <part>@" line becomes that
# part of the shared file, indented as the line is, empty lines kept empty, in CR LF lines, a byte
# order mark kept first; a part the shared file lacks, or a line that names no part in the right
# form, stops the build with a message. Run as cmake -DWRITE_PAGE=... -DWORK=<empty folder> -P WritePageCheck.cmake.
foreach(var WRITE_PAGE WORK)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "WritePageCheck.cmake: ${var} not given")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# Shared files in LF lines with a heading that is not embedded; the last part ends the file.
file(WRITE "${WORK}/Host.js" "// heading, not embedded\n\n// @part first\nfunction a() {\n  return 1;\n}\n\nvar b;\n\n\n// @part last\nvar c = \"@part\";\n")
file(WRITE "${WORK}/Host.css" "/* heading */\n\n/* @part page */\nhtml { height: 100% }\n")
file(WRITE "${WORK}/Host.html" "<!-- heading -->\n<!-- @part body -->\n<body>\n  <p>地図</p>\n</body>\n")

function(write_page page result)
    file(WRITE "${WORK}/page.html" "${page}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DPAGE=${WORK}/page.html -DHOST_SCRIPT=${WORK}/Host.js -DHOST_STYLE=${WORK}/Host.css
                -DHOST_MARKUP=${WORK}/Host.html -DOUTPUT=${WORK}/out.html -P ${WRITE_PAGE}
        RESULT_VARIABLE code
        ERROR_VARIABLE errors)
    if(code EQUAL 0)
        # As bytes: file(READ) as text drops every CR.
        file(READ "${WORK}/out.html" written HEX)
        set(${result} "${written}" PARENT_SCOPE)
    else()
        # CMake wraps a long message over lines.
        string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
        set(${result} "FAILED: ${errors}" PARENT_SCOPE)
    endif()
endfunction()

# actual: the bytes written, in hex; expected: the text.
function(expect name actual expected)
    file(WRITE "${WORK}/expected.html" "${expected}")
    file(READ "${WORK}/expected.html" expectedBytes HEX)
    if(NOT actual STREQUAL expectedBytes)
        message(FATAL_ERROR "${name}: the page written is not ${WORK}/expected.html:\n${actual}\n${expectedBytes}")
    endif()
endfunction()

function(expect_failure name actual fragment)
    string(FIND "${actual}" "FAILED: " failed)
    string(FIND "${actual}" "${fragment}" found)
    if(NOT failed EQUAL 0 OR found EQUAL -1)
        message(FATAL_ERROR "${name}: expected a failure naming \"${fragment}\", got:\n${actual}")
    endif()
endfunction()

# Every kind, indented and not, the same part twice, the page's own lines untouched.
write_page("<style>\r\n  @HOST_STYLE page@\r\n</style>\r\n<script>\r\n  @HOST_SCRIPT first@\r\n  own();\r\n    @HOST_SCRIPT last@\r\n@HOST_SCRIPT last@\r\n</script>\r\n@HOST_MARKUP body@\r\n" written)
expect("parts in place"
    "${written}"
    "<style>\r\n  html { height: 100% }\r\n</style>\r\n<script>\r\n  function a() {\r\n    return 1;\r\n  }\r\n\r\n  var b;\r\n  own();\r\n    var c = \"@part\";\r\nvar c = \"@part\";\r\n</script>\r\n<body>\r\n  <p>地図</p>\r\n</body>\r\n")

# A page in LF lines is written in CR LF lines all the same.
write_page("<p>\n@HOST_MARKUP body@\n</p>\n" written)
expect("LF page" "${written}" "<p>\r\n<body>\r\n  <p>地図</p>\r\n</body>\r\n</p>\r\n")

# A part on the first line, after the byte order mark (which stays first) and without one.
string(ASCII 239 187 191 byteOrderMark)
write_page("${byteOrderMark}@HOST_MARKUP body@\r\n</html>\r\n" written)
expect("first line after the mark" "${written}" "${byteOrderMark}<body>\r\n  <p>地図</p>\r\n</body>\r\n</html>\r\n")
write_page("@HOST_STYLE page@\r\n" written)
expect("first line" "${written}" "html { height: 100% }\r\n")

write_page("<script>\r\n  @HOST_SCRIPT missing@\r\n</script>\r\n" written)
expect_failure("unknown part" "${written}" "has no part missing")
write_page("<script>\r\n  @HOST_STYLE first@\r\n</script>\r\n" written)
expect_failure("part of another kind" "${written}" "has no part first")
write_page("<script>\r\n  @HOST_SCRIPT First@\r\n</script>\r\n" written)
expect_failure("malformed line" "${written}" "\"@HOST_SCRIPT First@\" is not a line")
write_page("<script>\r\n  var x; @HOST_SCRIPT first@\r\n</script>\r\n" written)
expect_failure("part inside a line" "${written}" "\"@HOST_SCRIPT first@\" is not a line")
message(STATUS "WritePage.cmake: all cases passed")
