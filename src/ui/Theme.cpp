/*
 * Supplies the application's look and feel on top of LookAndFeel_V4: a fixed colour scheme, a
 * contrast measure for checking text colours, and overrides for typefaces, menu parents, hint
 * text, alert drawing and alert placement. Typeface lookups share a map of fallback typefaces
 * guarded by a mutex, so each family and style gets one fallback that later lookups reuse. Alerts
 * that name no component open over a dialog owner held in a file-level SafePointer. setDialogOwner
 * sets that owner, and getDialogOwner returns it only while it is showing.
 */
#include "ui/Theme.h"

#include "platform/TextLayout.h"

#include <cmath>

namespace
{
    // The relative luminance of a colour, as contrast ratios define it.
    double luminance (juce::Colour colour)
    {
        // Linearises one 8-bit sRGB channel: small values scale linearly and larger ones follow
        // the 2.4 power curve, so 255 gives 1.0 and 0 gives 0.
        auto channel = [] (juce::uint8 value)
        {
            const auto c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
        };
        // Weights the linear channels so that green counts far more than blue; white sums to 1 and
        // black to 0.
        return 0.2126 * channel (colour.getRed()) + 0.7152 * channel (colour.getGreen()) + 0.0722 * channel (colour.getBlue());
    }
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    // Adding 0.05 to both sides keeps the ratio finite for black: white against black gives (1 +
    // 0.05) / (0 + 0.05) = 21, equal colours give 1, and the order of the arguments doesn't
    // matter.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

ScrivolaLookAndFeel::ColourScheme ScrivolaLookAndFeel::getScrivolaColourScheme()
{
    // window background, widget background, menu background, outline, default text,
    // default fill, highlighted text, highlighted fill, menu text
    return { 0xffefefef, 0xffffffff, 0xffffffff,
             0xffa0a0a0, 0xff000000, 0xffc8c8c8,
             0xffffffff, 0xff1f6f99, 0xff000000 };
}

// Hands the fixed scheme to LookAndFeel_V4 at construction, so the base class's default colours
// come from it.
ScrivolaLookAndFeel::ScrivolaLookAndFeel()
    : juce::LookAndFeel_V4 (getScrivolaColourScheme())
{
}

juce::Typeface::Ptr ScrivolaLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Starts from the base class's typeface; the monospaced default and a failed lookup are
    // returned unchanged, so the code views keep their plain glyphs.
    auto typeface = juce::LookAndFeel_V4::getTypefaceForFont (font);
    if (font.getTypefaceName() == juce::Font::getDefaultMonospacedFontName() || typeface == nullptr)
        return typeface;

    // Pango reads the family with its style after it: "DejaVu Sans Bold".
    auto family = typeface->getName();
    // Only styles other than Regular are appended, so a regular face is keyed by its bare family
    // name.
    if (typeface->getStyle() != "Regular")
        family << " " << typeface->getStyle();
    // The lock covers both the lookup and the construction, so two threads asking for the same
    // family cannot each build a fallback.
    const std::lock_guard<std::mutex> guard (fallbackLock);
    // operator[] inserts a null entry the first time a family is seen, and the check below fills
    // it; later calls return the stored typeface.
    auto& fallback = fallbackTypefaces[family];
    if (fallback == nullptr)
        fallback = new scrivola::FallbackTypeface (family, typeface);
    return fallback;
}

juce::Component* ScrivolaLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A parent set explicitly in the options wins.
    if (auto* parent = options.getParentComponent())
        return parent;

    // A menu without an owner, such as a text field's context menu, belongs to the window clicked in.
    auto* owner = options.getTargetComponent();
    // Without a target, the component under the main mouse source stands in; if there is neither,
    // the menu gets no parent.
    if (owner == nullptr)
        owner = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    return owner != nullptr ? owner->getTopLevelComponent() : nullptr;
}

void ScrivolaLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // Uses the label's own font, border and justification, so the hint sits where a chosen item's
    // text would.
    const auto font = getLabelFont (label);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    g.setColour (hintTextColour);
    g.setFont (font);
    // Allows as many lines as whole font heights fit in the area, but at least one; e.g. a
    // 20-pixel area with a 15-pixel font gives 1 line.
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, static_cast<int> (static_cast<float> (area.getHeight()) / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

void ScrivolaLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                        juce::TextLayout& textLayout)
{
    // The layout of JUCE's alert window: the message starts 80 pixels in and 30 down, and
    // fields and lists start below it.
    constexpr int messageLeft = 80, messageTop = 30, margin = 16;
    // The outline is stroked on the full bounds, then the background, inset by 1 pixel, is filled
    // over its inner half, which leaves a thin border.
    const auto bounds = alert.getLocalBounds().reduced (1);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), 4.0f, 2.0f);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), 4.0f);

    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // The icon's size follows the message's height, capped at the margin's room (80 - 2 × 16 =
        // 48) and at least 16; e.g. a 40-pixel message ends at 70, giving 70 - 16 - 4 = 50, which
        // is limited to 48.
        const auto messageBottom = messageTop + static_cast<int> (textLayout.getHeight());
        const auto size = static_cast<float> (juce::jlimit (16, messageLeft - 2 * margin, messageBottom - margin - 4));
        const juce::Rectangle<float> icon (static_cast<float> (margin), static_cast<float> (margin), size, size);

        juce::Path shape;
        // Warnings get a triangle and every other icon type a circle.
        if (type == juce::MessageBoxIconType::WarningIcon)
            shape.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(), icon.getBottom());
        else
            shape.addEllipse (icon);
        g.setColour (type == juce::MessageBoxIconType::WarningIcon ? juce::Colour (0xffc0392b) : juce::Colour (0xff1f6f99));
        g.fillPath (shape.createPathWithRoundedCorners (3.0f));

        // A question mark is the remaining case after warning and info.
        const auto symbol = type == juce::MessageBoxIconType::WarningIcon ? "!" : type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (size * 0.6f, juce::Font::bold));
        // In the triangle the symbol moves down by a quarter of the size, toward the wider base.
        g.drawText (symbol, icon.withTrimmedTop (type == juce::MessageBoxIconType::WarningIcon ? size * 0.25f : 0.0f),
                    juce::Justification::centred, false);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // With an icon the message starts 80 pixels in, otherwise at the left edge; its height leaves
    // room for the button row plus 20 pixels.
    textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + (type != juce::MessageBoxIconType::NoIcon ? messageLeft : 0), messageTop,
                                              bounds.getWidth(), bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

namespace
{
    // Holds the dialog owner without owning it; the SafePointer becomes null when that component
    // is deleted.
    juce::Component::SafePointer<juce::Component> dialogOwner;
}

void ScrivolaLookAndFeel::setDialogOwner (juce::Component* owner)
{
    dialogOwner = owner;
}

juce::Component* ScrivolaLookAndFeel::getDialogOwner()
{
    // A deleted or hidden owner yields null, which leaves placement to the base class.
    return dialogOwner != nullptr && dialogOwner->isShowing() ? dialogOwner.getComponent() : nullptr;
}

juce::AlertWindow* ScrivolaLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                           const juce::String& button1, const juce::String& button2,
                                                           const juce::String& button3, juce::MessageBoxIconType iconType,
                                                           int numButtons, juce::Component* associatedComponent)
{
    // The caller's component takes precedence, and the dialog owner is used only when it is null.
    return LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                              associatedComponent != nullptr ? associatedComponent : getDialogOwner());
}
