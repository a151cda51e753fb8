/*
 * Turns an exception into its message text and hands that to one replaceable handler kept for the
 * whole process.
 */
#include "AppEvents.h"

#include "platform/system/exception.h"

#include <utility>

namespace {
TExceptionHandler g_handler;
}

TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler handler)
{
    return std::exchange(g_handler, std::move(handler));
}

void HandleApplicationException(std::exception_ptr error) noexcept
{
    // The outer try covers a handler that throws itself, which would otherwise end the program at
    // noexcept.
    try {
        std::string message;
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            message = e.message();
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = "Unknown exception";
        }
        if (g_handler)
            g_handler(message);
    } catch (...) {
    }
}
