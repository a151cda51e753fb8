#pragma once
// Message boxes. The engine asks for a box through MessageBox(); the window installs the Qt service,
// tests install a recorder that answers at once. A box asked for on a thread other than the window's
// is shown by the window's thread while the asking thread waits for the answer.

#include "post.h"

#include <string>

namespace platform {

// Buttons and icons, in the values the callers pass (they can be or-ed together).
enum : unsigned {
    MB_OK = 0x0,
    MB_ICONERROR = 0x10,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
constexpr int IDOK = 1;

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int show(const std::string& text, const std::string& caption, unsigned flags, WindowHandle owner) = 0;
};

// Installs the service (null: boxes go to standard error and answer IDOK). Not thread-safe: install
// before any thread that shows boxes runs. Returns the service installed before.
MessageBoxService* SetMessageBoxService(MessageBoxService* service);

int MessageBox(const std::string& text, const std::string& caption, unsigned flags, WindowHandle owner = nullptr);

} // namespace platform
