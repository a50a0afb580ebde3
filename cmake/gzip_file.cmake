# cmake -DIN=FILE -DOUT=FILE.gz -DGZIP=gzip -P gzip_file.cmake
# gzip -9n: no name or time stamp inside, so a rebuild gives the same bytes.
execute_process(COMMAND "${GZIP}" -9nc "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "gzip ${IN}: ${status}")
endif()
