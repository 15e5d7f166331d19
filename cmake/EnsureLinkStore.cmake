# Places an empty connection settings store beside the program, as an installation provides it.
# An existing store (with the user's settings) is kept.
if(NOT EXISTS "${FILE}")
  file(TOUCH "${FILE}")
  file(CHMOD "${FILE}" PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
