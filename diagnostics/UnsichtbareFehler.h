#pragma once
// The error log fehler.txt: every call appends one group of three lines (the message, the exit
// code the process would end with now, the error address), CR LF line ends. The module writes the
// start and the end entry of every process.

#include <filesystem>
#include <string_view>

// Where fehler.txt and dxerror.txt live: $DXTEST_LOG_DIR if set (used as it is, never created);
// else $XDG_STATE_HOME/dxtest, else ~/.local/state/dxtest, created with mode 0700 when missing.
// Raises EInOutError when the default directory cannot be made.
std::filesystem::path LogDirectory();

// Opens the file for appending, or creates it anew (empty) when that fails, and writes the text in
// full. Raises EInOutError when the file can be neither opened nor created, or a write or the close
// fails.
void AppendToLogFile(const std::filesystem::path& file, std::string_view text);

// Appends the message group to fehler.txt; raises EInOutError on failure.
void WriteErrorLog(std::string_view message);

// Module initialisation and finalisation: the start and the end entry of the process.
void InitialiseErrorLog();
void FinaliseErrorLog();
