// The UI scale setting: each choice gives the scale it names, whatever was chosen before.
#include "app/AppServices.h"
#include "platform/DesktopResolution.h"

#include <gtest/gtest.h>

TEST (UiScale, EachChoiceGivesItsScaleAfterAnyOther)
{
    auto& desktop = juce::Desktop::getInstance();
    auto effectiveScale = [&] { return desktop.getDisplays().getPrimaryDisplay()->scale; };
    const auto displayScale = effectiveScale() / desktop.getGlobalScaleFactor();
    const auto desktopDpi = scrivola::readDesktopFontDpi();
    const auto followed = desktopDpi > 0 ? desktopDpi / 96.0 : displayScale;

    for (const int percent : { 150, 100, 200, 125, 0, 175, 0, 100 })
    {
        applyUiScale (percent);
        EXPECT_NEAR (effectiveScale(), percent > 0 ? percent / 100.0 : followed, 0.001) << percent;
    }
}
