#pragma once
// The run time's error classes. Failures travel as exceptions, never as codes passed upwards;
// every class carries the message that the logs and reports print.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// An index or a value outside its declared bounds.
class ERangeError : public Exception {
public:
    ERangeError() : Exception("Bereichsüberschreitung") {}
};

// Signed arithmetic that left its type.
class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception("Integer-Überlauf") {}
};

// A file could not be opened, read, written or closed. ErrorCode is the errno of the failure.
class EInOutError : public Exception {
public:
    EInOutError(std::string message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode;
};

// Ends the run with an exit code of its own: the process writes the message to standard error and
// ends with ExitCode once the run is taken down (a replay that goes out of step).
class EEndsRun : public Exception {
public:
    EEndsRun(std::string message, int exitCode) : Exception(std::move(message)), ExitCode(exitCode) {}
    int ExitCode;
};

// Kept out of line so that the checks in the hot loops stay a compare and a cold jump.
[[noreturn]] void RaiseRangeError();
[[noreturn]] void RaiseIntOverflow();
