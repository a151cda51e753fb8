#pragma once
// Windows: how an installed copy is told from a portable one. The installer writes the uninstall
// entry below (HKEY_LOCAL_MACHINE for every user, HKEY_CURRENT_USER for one user) with the value
// "InstallLocation", the folder it put the program into; a copy anywhere else is portable.

#include <string>

namespace platform {

inline constexpr char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Norvane";

// Whether the program in appDir is the copy the installer put there.
bool IsInstalledIn(const std::string& appDir);

} // namespace platform
