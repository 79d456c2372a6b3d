// The application's look: the toolkit's light scheme, with a highlight dark
// enough that white text on it stays readable. Every text colour of the window
// has a contrast of at least 4.5:1 against its background. Its text (lists,
// menus, labels, dialogs) is drawn shaped, with fonts that stand in for the
// characters the toolkit's font lacks.
// Covered by tests/ui/ThemeTest.cpp.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <mutex>

/** The contrast ratio of two opaque colours, from 1 (equal) to 21 (black on white). */
double contrastRatio (juce::Colour a, juce::Colour b);

/** The least contrast between any text and its background. */
inline constexpr double minimumTextContrast = 4.5;

/** The grey of hints in empty fields and lists (7:1 on white). */
inline const juce::Colour hintTextColour { 0xff595959 };

class ScrivolaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ScrivolaLookAndFeel();

    /** The window's light scheme. */
    static ColourScheme getScrivolaColourScheme();

    /** Popup menus open inside the window of the component they belong to, not as windows
        of their own. A menu window closes as soon as its owner's window is moved or
        restacked (JUCE takes that for a drag of the title bar), and window managers such
        as openbox restack a window on the click that opens a menu: the menus and lists
        then closed again at once, and a closed menu window could leave its picture behind. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    /** A list's text when nothing is chosen (the file field's hint) in a grey that stays
        readable: JUCE draws it in the text colour at half strength, 4.0:1 on white. */
    void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;

    /** An alert with its icon small in the margin left of the message, clear of the text
        and of any field below it (JUCE draws it as a large mark behind both). */
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;

    /** Message boxes and progress windows open over the component they belong to, or
        over the dialog owner when they name none: JUCE would centre them on the window
        that is active at that moment, or on the screen when none is. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    /** The window that dialogs naming no component of their own open over (not owned). */
    static void setDialogOwner (juce::Component* owner);

    /** Text in any script: every font but the monospaced one (the code views draw
        that themselves) is the toolkit's typeface with fonts standing in for it. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    std::mutex fallbackLock; // fonts are looked up on any thread
    std::map<juce::String, juce::Typeface::Ptr> fallbackTypefaces; // by family and style
    static juce::Component* getDialogOwner();
};
