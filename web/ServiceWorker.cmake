# Writes the site's service worker from its template: the version, the list of the site's files
# it keeps a copy of, and a hash over them, so that every build that changes a file names a new copy.
#   cmake -DTEMPLATE=... -DOUTPUT=... -DSITE_DIR=... -DSITE_FILES=a,b,... -DPROJECT_VERSION=... -P ServiceWorker.cmake
string(REPLACE "," ";" SITE_FILES "${SITE_FILES}")
set(hashes "")
set(quoted "")
foreach(file IN LISTS SITE_FILES)
  file(SHA256 "${SITE_DIR}/${file}" hash)
  string(APPEND hashes "${file} ${hash}\n")
  list(APPEND quoted "'${file}'")
endforeach()
string(SHA256 SITE_HASH "${hashes}")
string(SUBSTRING "${SITE_HASH}" 0 16 SITE_HASH)
list(JOIN quoted ", " SITE_FILES)
set(SITE_FILES "[${SITE_FILES}]")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
