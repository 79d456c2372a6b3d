/*
 * Gives the combo box its own popup so that picking the title it already shows is heard: showPopup
 * copies the root menu, ticks only the selected item, shows the copy asynchronously, and its
 * callback hands the result to pick, which calls onReselect for the shown item and selects any
 * other.
 */
#include "ui/ExamplesBox.h"

void ExamplesBox::pick (int itemId)
{
    // A dismissed menu reports zero, so nothing changes then.
    if (itemId == 0)
        return;

    if (itemId == getSelectedId())
    {
        if (onReselect != nullptr)
            onReselect();
    }
    else
    {
        setSelectedId (itemId);
    }
}

void ExamplesBox::showPopup()
{
    // The toolkit's list, with a callback that also hears a pick of the shown title.
    auto menu = *getRootMenu();
    const int selectedId = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator item (menu, true); item.next();)
        if (item.getItem().itemID != 0)
            item.getItem().isTicked = item.getItem().itemID == selectedId;

    auto* label = dynamic_cast<juce::Label*> (getChildComponent (0));
    if (menu.getNumItems() == 0 || label == nullptr)
    {
        hidePopup();
        return;
    }

    auto& lookAndFeel = getLookAndFeel();
    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (lookAndFeel.getOptionsForComboBoxPopupMenu (*this, *label),
                        [box = juce::Component::SafePointer<ExamplesBox> (this)] (int result)
                        {
                            // The box may have been deleted while the menu was open; the
                            // SafePointer is then null.
                            if (box == nullptr)
                                return;
                            box->hidePopup();
                            box->pick (result);
                        });
}
