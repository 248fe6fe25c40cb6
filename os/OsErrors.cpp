/*
 * Puts errno number, path and system text into one message, and passes the number on in the
 * exception.
 */
#include <cstring>
#include <string>

#include "os/Os.h"
#include "runtime/Errors.h"

namespace os {

void RaiseFileError(const std::filesystem::path& file, int error)
{
    throw EInOutError("E/A-Fehler " + std::to_string(error) + ": " + DisplayName(file) + ": " +
                          std::strerror(error),
                      error);
}

} // namespace os
