#pragma once
// The error trail: one exception class with a text message. A procedure with a tag wraps its body in
// a function-try-block that ends in NV_TRAIL("Unit.@n-m@: "); an Exception leaving the body comes out
// as a new Exception whose message is the tag followed by the old message. Other exceptions pass.
//
//     void TfrmMain::StopRecording()
//     try {
//         ...
//     } NV_TRAIL("UMain.@111-740@: ")

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The silent abort of a construction that must not go on. Its trail reads "... Operation aborted".
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

#define NV_TRAIL(tag) \
    catch (const Exception& nv_trail_error) { throw Exception(std::string(tag) + nv_trail_error.message()); }
