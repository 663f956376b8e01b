# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DKEY=<number-or-name> -DSTEM=<identifier> -P this
# Writes a C++ source that holds INPUT's bytes and registers them under KEY.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

if(KEY MATCHES "^[0-9]+$")
  set(id ${KEY})
  set(name "nullptr")
else()
  set(id 0)
  set(name "\"${KEY}\"")
endif()

# A NUL after the data lets text resources be read as C strings.
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include \"platform/resources.h\"

namespace
{
const unsigned char k_${STEM}[] = {${bytes}0x00};
const CResourceRegistration k_${STEM}_registration(${id}, ${name}, k_${STEM}, ${size});
} // namespace
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
