// The UI scale setting: each choice gives the scale it names, whatever was chosen before.
#include "GuiTestUtilities.h"
#include "X11Probe.h"

#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "platform/DesktopResolution.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST (UiScale, OpenWindowsStayWithinTheirLimits)
{
    // A window keeps its size in pixels through a change of scale; a larger scale would
    // make it smaller than its smallest size.
    setUiScaleSetting (100);
    juce::DocumentWindow window ("Limits", juce::Colours::white, 0);
    window.setResizeLimits (640, 520, 4000, 4000);
    window.setBounds (50, 50, 640, 520);
    window.setVisible (true);

    setUiScaleSetting (200);
    EXPECT_GE (window.getWidth(), 640);
    EXPECT_GE (window.getHeight(), 520);
}

TEST (UiScale, TheWindowManagerHearsTheScaledSmallestSize)
{
    // The toolkit's own hint leaves the UI scale out, and is lost when a window moves.
    setUiScaleSetting (100);
    {
        MainWindow window ("Scrivola");
        dispatchMessages();
        const auto handle = reinterpret_cast<std::uintptr_t> (window.getPeer()->getNativeHandle());
        const auto atFull = minimumSizeHint (handle);
        ASSERT_GT (atFull.first, 0);

        setUiScaleSetting (200);
        window.setTopLeftPosition (window.getX() + 10, window.getY() + 10);
        dispatchMessages (200);
        const auto atDouble = minimumSizeHint (handle);
        EXPECT_NEAR (atDouble.first, 2 * atFull.first, 4);
        EXPECT_NEAR (atDouble.second, 2 * atFull.second, 4);
    }
    setUiScaleSetting (100);
    dispatchMessages();
}

TEST (UiScale, TheWindowStaysOnAScreenTooSmallForItsSmallestSize)
{
    // At this scale the screen holds fewer points than the window's smallest height.
    auto& desktop = juce::Desktop::getInstance();
    setUiScaleSetting (100);
    const auto fullArea = desktop.getDisplays().getPrimaryDisplay()->userArea;
    const int percent = static_cast<int> (std::ceil (100.0 * fullArea.getHeight() / 500.0));
    setUiScaleSetting (percent);
    {
        MainWindow window ("Scrivola");
        dispatchMessages();
        const auto area = desktop.getDisplays().getPrimaryDisplay()->userArea;
        ASSERT_LT (area.getHeight(), 520);
        EXPECT_TRUE (area.contains (window.getBounds())) << "window at " << window.getBounds().toString() << " on " << area.toString();
    }
    setUiScaleSetting (100);
    dispatchMessages();
}
