// The app's export monitor: a modal "Exporting..." window with a Cancel button
// that stays up while the export run works, and a warning when no movie or GIF was written.
#pragma once

#include "engines/program/LuaProgram.h"

namespace scrivola
{

class ExportProgressWindow : public ExportMonitor
{
public:
    // Cancel gives the script this long to end before the window stops waiting for it.
    static constexpr int cancelTimeoutMs = 10000;

    void watch (LuaProgram& program) override;
    void exportEnded (bool movieWritten, const std::string& errors) override;
};

} // namespace scrivola
