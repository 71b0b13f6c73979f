# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P embed.cmake
# Writes the text of INPUT into a C++ source as `extern const char SYMBOL[]`.
file(READ "${INPUT}" text)
string(LENGTH "${text}" length)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}.\nextern const char ${SYMBOL}[];\n"
  "extern const char ${SYMBOL}[] = R\"tamblor_form(${text})tamblor_form\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
