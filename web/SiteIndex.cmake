# Writes the site's index.html from its template, with __BUILD_HASH__ replaced by a hash over the
# files it loads: every build that changes one of them names them anew (?v=...).
#   cmake -DTEMPLATE=... -DOUTPUT=... -DSITE_DIR=... -DLOADED_FILES=a,b,... -P SiteIndex.cmake
string(REPLACE "," ";" LOADED_FILES "${LOADED_FILES}")
set(hashes "")
foreach(file IN LISTS LOADED_FILES)
  file(SHA256 "${SITE_DIR}/${file}" hash)
  string(APPEND hashes "${file} ${hash}\n")
endforeach()
string(SHA256 build_hash "${hashes}")
string(SUBSTRING "${build_hash}" 0 12 build_hash)
file(READ "${TEMPLATE}" text)
string(REPLACE "__BUILD_HASH__" "${build_hash}" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
