# tavlin.exe knows a file by its volume and index: an output that is the
# input under another name (a backslash, another case, a hard link) is
# refused, and so are two outputs of a batch whose names differ only in
# case, with status 1 and every file left as it was; a new name converts.
#   cmake -DTAVLIN=<tavlin.exe> -DEMULATOR=<wine> -DPNG_FILE=<a PNG> -DWORK=<folder>
#         -P tavlin_same_file.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/sub ${WORK}/out)
file(COPY_FILE ${PNG_FILE} ${WORK}/a.png)
file(COPY_FILE ${PNG_FILE} ${WORK}/sub/A.png)
file(CREATE_LINK ${WORK}/a.png ${WORK}/hard.png)

# Every file below WORK with its hash.
function(tree_digest result)
  file(GLOB_RECURSE files RELATIVE ${WORK} LIST_DIRECTORIES true ${WORK}/*)
  list(SORT files)
  set(digest "")
  foreach(name ${files})
    if(IS_DIRECTORY ${WORK}/${name})
      string(APPEND digest "${name}/\n")
    else()
      file(SHA256 ${WORK}/${name} hash)
      string(APPEND digest "${name} ${hash}\n")
    endif()
  endforeach()
  set(${result} "${digest}" PARENT_SCOPE)
endfunction()

tree_digest(before)
set(refused
  "a.png|a.png"
  "a.png|.\\a.png"
  "a.png|A.PNG"
  "a.png|hard.png"
  "a.png|sub\\A.png|-o|out")
foreach(line ${refused})
  string(REPLACE "|" ";" args "${line}")
  execute_process(COMMAND ${EMULATOR} ${TAVLIN} decode ${args} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  tree_digest(after)
  if(NOT status EQUAL 1 OR NOT err MATCHES "Not written: " OR NOT after STREQUAL before)
    string(REPLACE "|" " " args "${line}")
    message(FATAL_ERROR "tavlin decode ${args} gave ${status}: ${err}\nthe files were\n${before}and are\n${after}")
  endif()
endforeach()

execute_process(COMMAND ${EMULATOR} ${TAVLIN} decode a.png b.bmp WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/b.bmp)
  message(FATAL_ERROR "tavlin decode a.png b.bmp gave ${status}: ${err}")
endif()
string(REPLACE ";" ", " refused "${refused}")
message("refused: ${refused}")
