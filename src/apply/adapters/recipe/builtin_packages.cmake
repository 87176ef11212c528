# Writes OUT: the built-in recipe packages of DIR as C++ byte arrays with
# their ids, versions (read from each document) and SHA-256 digests.
# ENTRIES: board file name, baseline name, ... (in id order).
string(REPLACE "|" ";" ENTRIES "${ENTRIES}")
set(body "")
set(rows "")
list(LENGTH ENTRIES n)
set(i 0)
set(k 0)
while(i LESS n)
  list(GET ENTRIES ${i} board)
  math(EXPR j "${i} + 1")
  list(GET ENTRIES ${j} name)
  set(file "${DIR}/${board}.json")
  file(READ "${file}" text)
  string(JSON id GET "${text}" id)
  string(JSON version GET "${text}" version)
  file(SHA256 "${file}" digest)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char kPackage${k}[] = {${bytes}};\n")
  string(APPEND rows "      {\"${id}\", \"${name}\", \"${version}\", \"${digest}\", std::string_view(kPackage${k}, ${size})},\n")
  math(EXPR i "${i} + 2")
  math(EXPR k "${k} + 1")
endwhile()
file(WRITE "${OUT}.tmp" "// Generated from the built-in recipe packages; do not edit.
#include \"apply/adapters/recipe/builtin_packages.h\"

namespace kestrova::apply {
namespace {

${body}
}  // namespace

const std::vector<builtinPackage>& builtinPackages() {
  static const std::vector<builtinPackage> packages = {
${rows}  };
  return packages;
}

}  // namespace kestrova::apply
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
