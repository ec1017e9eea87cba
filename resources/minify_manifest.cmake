# Writes the manifest as the installer carries it: without its comments and
# the blanks between elements, which Windows does not read and the download
# would carry (more than half of the file). The source keeps them for people.
#   cmake -DIN=installer.manifest -DOUT=<file> -P minify_manifest.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" text "${text}")
string(REGEX REPLACE ">[ \t\r\n]+<" "><" text "${text}")
string(STRIP "${text}" text)
file(WRITE "${OUT}.new" "${text}")
# Rewritten only when it changed, so that the resources are not rebuilt.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
