# The path of a program as the Exec line of a desktop entry holds it: bare when it holds only
# characters that no reader takes for anything else, else in double quotes with '"', '`', '$'
# and '\' escaped, as the Desktop Entry specification says; then escaped as a string value
# ('\' doubled). A path that no entry can start a program from ('%' or '=' in it) stops.
function(vx_exec_word out path)
  if(path MATCHES "[%=]")
    message(FATAL_ERROR "A desktop entry cannot start a program from \"${path}\" (\"%\" or \"=\")")
  endif()
  if(path MATCHES "^[A-Za-z0-9/._+,@:-]+$")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  set(word "${path}")
  string(REPLACE "\\" "\\\\" word "${word}")
  string(REPLACE "\"" "\\\"" word "${word}")
  string(REPLACE "`" "\\`" word "${word}")
  string(REPLACE "$" "\\$" word "${word}")
  set(word "\"${word}\"")
  string(REPLACE "\\" "\\\\" word "${word}")
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

# A path as a string value of a desktop entry holds it (TryExec): '\' doubled, and a line break
# stops, since no value can hold one.
function(vx_string_value out path)
  if(path MATCHES "[\n\r\t]")
    message(FATAL_ERROR "A desktop entry cannot name \"${path}\" (a control character)")
  endif()
  string(REPLACE "\\" "\\\\" value "${path}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
