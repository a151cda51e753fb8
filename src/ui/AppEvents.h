#pragma once
// The application's exception handler. Every handler of the window's thread runs through Guarded:
// an exception that escapes it goes to the installed handler (the main window writes it to the
// error log) and never crosses Qt's event loop.

#include <exception>
#include <functional>
#include <string>

using TExceptionHandler = std::function<void(const std::string& message)>;

// Installs the handler (empty: exceptions are dropped) and returns the one installed before.
TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler handler);

// Hands the exception in flight to the handler; never throws.
void HandleApplicationException(std::exception_ptr error) noexcept;

template <class F>
void Guarded(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}
