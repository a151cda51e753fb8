#pragma once
// The desktop shell: what the window's links open outside the program. The program uses the
// system's shell; window tests install a recorder.

#include <memory>
#include <string>
#include <vector>

class TShell {
public:
    virtual ~TShell() = default;
    // Opens a folder, a local file (an HTML page may carry a "#anchor") or a web address with the
    // desktop's handler. An empty target opens nothing. What the desktop cannot open it reports itself.
    virtual void Open(const std::string& target) = 0;
    // Starts a program with arguments in a working folder (empty: the current one), without a shell
    // in between; the program is a path or a name looked up on PATH. False when it could not start.
    virtual bool Start(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir = {}) = 0;
};

std::unique_ptr<TShell> SystemShell();
