# Writes the kesto-cli man page from the program's own --help, so the page lists exactly what the
# built tool accepts. Run as: cmake -DCLI=... -DOUT=... -DTAIL=... -DVERSION=... -DDATE=... -P this file.
#
# The help text is read as: a first line "kesto-cli: what it is" (the NAME line); lines at column 0
# ending in ":" (section headings); indented lines (one entry each: "kesto-cli COMMAND ARGS..." or
# "TERM  DESCRIPTION"; lines indented deeper than an entry continue it, those of the form "-OPTION [VALUE]
# DESCRIPTION" as the entry's list of options); other lines (paragraphs).
# TAIL is a roff file appended as it is (exit status, files, environment, see also).

foreach(var CLI OUT TAIL VERSION DATE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_from_help.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${CLI}" --help RESULT_VARIABLE exit_code OUTPUT_VARIABLE help ERROR_VARIABLE errors)
if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed (${exit_code}): ${errors}")
endif()

# Roff text of one line of plain text: backslashes and minus signs escaped, no line taken as a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Brackets and semicolons would confuse CMake's list splitting; they travel as placeholders.
string(REPLACE ";" "<SEMICOLON>" help "${help}")
string(REPLACE "[" "<OPEN>" help "${help}")
string(REPLACE "]" "<CLOSE>" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(name_line "kesto\\-cli \\- the command-line tool of KESTO")
set(body "")
set(first TRUE)
set(entry_indent -1)   # indentation of the entry being continued; -1 outside an entry
set(new_paragraph TRUE)
foreach(raw IN LISTS lines)
  string(REPLACE "<SEMICOLON>" ";" line "${raw}")
  string(REPLACE "<OPEN>" "[" line "${line}")
  string(REPLACE "<CLOSE>" "]" line "${line}")
  string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")
  if(first)
    set(first FALSE)
    if(line MATCHES "^kesto-cli: (.+)$")
      roff_text(what "${CMAKE_MATCH_1}")
      set(name_line "kesto\\-cli \\- ${what}")
      continue()
    endif()
  endif()
  if(line STREQUAL "")
    set(entry_indent -1)
    set(new_paragraph TRUE)
    continue()
  endif()
  string(STRIP "${line}" text)
  string(LENGTH "${line}" full_length)
  string(LENGTH "${text}" text_length)
  math(EXPR indent "${full_length} - ${text_length}")
  if(indent EQUAL 0 AND text MATCHES "^(.+):$")
    string(TOUPPER "${CMAKE_MATCH_1}" heading)
    roff_text(heading "${heading}")
    string(APPEND body ".SH ${heading}\n")
    set(entry_indent -1)
    set(new_paragraph FALSE)
  elseif(indent EQUAL 0)
    if(new_paragraph)
      string(APPEND body ".PP\n")
    endif()
    roff_text(text "${text}")
    string(APPEND body "${text}\n")
    set(entry_indent -1)
    set(new_paragraph FALSE)
  elseif(entry_indent GREATER_EQUAL 0 AND indent GREATER entry_indent AND text MATCHES "^(--?[^ ]+( [^ ]+)?)  +(.+)$")
    # An option of the entry's command ("--ini FILE   the settings file"): a list inside the entry.
    roff_text(term "${CMAKE_MATCH_1}")
    roff_text(description "${CMAKE_MATCH_3}")
    string(APPEND body ".RS\n.TP\n\\fB${term}\\fR\n${description}\n.RE\n")
  elseif(entry_indent GREATER_EQUAL 0 AND indent GREATER entry_indent)
    roff_text(text "${text}")
    string(APPEND body "${text}\n")
  else()
    if(text MATCHES "^([^ ].*[^ ])   *([^ ].*)$")
      set(term "${CMAKE_MATCH_1}")
      set(description "${CMAKE_MATCH_2}")
    elseif(text MATCHES "^(kesto-cli [^ ]+) (.+)$")
      set(term "${CMAKE_MATCH_1}")
      set(description "${CMAKE_MATCH_2}")
    else()
      set(term "${text}")
      set(description "")
    endif()
    roff_text(term "${term}")
    roff_text(description "${description}")
    string(APPEND body ".TP\n\\fB${term}\\fR\n")
    if(NOT description STREQUAL "")
      string(APPEND body "${description}\n")
    endif()
    set(entry_indent ${indent})
    set(new_paragraph FALSE)
  endif()
endforeach()

file(READ "${TAIL}" tail)
file(WRITE "${OUT}"
  ".\\\" kesto-cli(1), written at build time from kesto-cli --help; do not edit.\n"
  ".TH KESTO\\-CLI 1 \"${DATE}\" \"KESTO ${VERSION}\" \"User Commands\"\n"
  ".\\\" Usage lines read best unhyphenated and ragged right.\n.nh\n.ad l\n"
  ".SH NAME\n${name_line}\n"
  ".SH SYNOPSIS\n.B kesto\\-cli\n.I COMMAND\n.RI [ ARGUMENTS ...]\n.br\n.B kesto\\-cli \\-\\-help\n"
  ".SH DESCRIPTION\n"
  "Scores, charts and printouts of KESTO subject files (.KSQ), and the patient index, without a display.\n"
  "Each command below is followed by its arguments.\n"
  "${body}${tail}")
