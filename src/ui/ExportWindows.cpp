#include "ui/ExportWindows.h"

#include "modes/LSystemRunner.h"
#include "modes/ProgramRunner.h"
#include "ui/ExportProgressWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scrivola
{

void exportImageBehindAlert (std::function<juce::Result()> writeImage)
{
    auto alert = std::make_shared<juce::AlertWindow> ("Exporting", "Exporting image...",
                                                      juce::MessageBoxIconType::InfoIcon);
    alert->enterModalState (false);

    juce::Timer::callAfterDelay (imageExportAlertPaintDelayMs, [writeImage = std::move (writeImage), alert]
    {
        const auto result = writeImage();

        alert->exitModalState (1);
        alert->setVisible (false);

        if (result.failed())
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle ("Image Not Saved")
                                              .withMessage ("The image was not saved: " + result.getErrorMessage() + ".")
                                              .withButton ("OK"),
                                          nullptr);
    });
}

void attachExportWindows (Runner& runner)
{
    if (auto* lsystem = dynamic_cast<LSystemRunner*> (&runner))
        lsystem->setExportPresenter (exportImageBehindAlert);
    else if (auto* program = dynamic_cast<ProgramRunner*> (&runner))
        program->setExportMonitor (std::make_shared<ExportProgressWindow>());
}

} // namespace scrivola
