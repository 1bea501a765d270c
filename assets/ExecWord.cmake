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
