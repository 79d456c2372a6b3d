// Opening a file or an address with the desktop's default application
// (xdg-open on Linux). Covered by tests/platform/DefaultApplicationTest.cpp.
#pragma once

#include <functional>
#include <string>

namespace scrivola
{

/** Starts the desktop's opener for target and returns at once. Returns false when
    no opener is installed or it cannot be started. Otherwise the opener runs in
    the background and is waited for, so that it leaves no zombie process;
    whenFailed, if given, is called on that background thread when the opener
    reports that it could not open the target (for example, no browser). */
bool openWithDefaultApplication (const std::string& target, std::function<void()> whenFailed = {});

} // namespace scrivola
