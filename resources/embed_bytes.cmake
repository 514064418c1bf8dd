# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=kName -DHEADER=dir/name.h -DNAMESPACE=a::b -P embed_bytes.cmake
# Writes INPUT's bytes as `const unsigned char NAME[]` and its length as
# `const std::size_t NAME_size` into a C++ source file.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0)
    message(FATAL_ERROR "${INPUT} is empty")
endif()
# Sixteen bytes a line, then every byte as 0xNN.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
       "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${source} by resources/embed_bytes.cmake; do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

extern const unsigned char ${NAME}[] = {
${bytes}
};
extern const std::size_t ${NAME}_size = ${size};

} // namespace ${NAMESPACE}
")
# Only a changed file makes its users rebuild.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
