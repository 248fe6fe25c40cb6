#pragma once
// The error log fehler.txt: every call appends one group of three lines (the message, the exit
// code the process would end with now, the error address), CR LF line ends. The module writes the
// start and the end entry of every process.

#include <filesystem>
#include <string_view>

// Where fehler.txt and dxerror.txt live: $DXTEST_LOG_DIR if set (used as it is, never created);
// else the user's private state folder (os::DefaultStateDirectory), created when missing.
// Raises EInOutError when the default directory cannot be made.
std::filesystem::path LogDirectory();

// Appends the message group to fehler.txt; raises EInOutError on failure.
void WriteErrorLog(std::string_view message);

// Module initialisation and finalisation: the start and the end entry of the process.
void InitialiseErrorLog();
void FinaliseErrorLog();
