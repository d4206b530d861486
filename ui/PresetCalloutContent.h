#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "HoverListBox.h"
#include "ModalMessageLabel.h"
#include "PresetMenuRow.h"

#include <functional>
#include <map>
#include <vector>

namespace OlvDialog
{
// The preset browser shown in a call-out: category headers that fold open and shut, preset rows
// with a check mark at the current preset, the save and delete actions, and above them a notice
// while the last factory preset synchronisation reported a problem. It only reports what was
// chosen; the caller loads, saves or deletes and closes the call-out.
class PresetCalloutContent : public juce::Component,
                             public juce::ListBoxModel
{
public:
    // Category name to expanded; a category without an entry counts as expanded.
    using ExpansionMap = std::map<juce::String, bool>;

    static constexpr int rowHeight = 28;
    static constexpr int maxVisibleRows = 14;
    static constexpr int innerMargin = 4;
    static constexpr float bannerFontHeight = 14.0f;

    // expandedCategories may be null; a given map must outlive the content.
    PresetCalloutContent (std::vector<PresetMenuRow> rows,
                          std::function<void (const juce::String&)> onLoad,
                          std::function<void()> onSave,
                          std::function<void()> onDelete,
                          bool deleteAllowed,
                          ExpansionMap* expandedCategories,
                          std::function<void()> onClose);
    ~PresetCalloutContent() override;

    const std::vector<PresetMenuRow>& getVisibleRows() const noexcept { return visibleRows; }
    HoverListBox& getList() noexcept { return presetList; }
    const Olvrin::ui::ModalMessageLabel& getBanner() const noexcept { return bannerLabel; }
    bool isCategoryExpanded (const PresetMenuRow& header) const;

    // Height for a number of visible rows: at most 14 rows, 8 px of margin included.
    static int heightForVisibleRows (int rows) noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;

private:
    Olvrin::ui::ModalMessageLabel bannerLabel;
    std::vector<PresetMenuRow> visibleRows;
    std::vector<PresetMenuRow> allRows;
    ExpansionMap* expandedCategories = nullptr;
    ExpansionMap ownExpandedCategories;
    std::function<void()> onClose;
    std::function<void (const juce::String&)> onLoad;
    std::function<void()> onSave;
    std::function<void()> onDelete;
    bool deleteAllowed = false;

public:
    // Set by the caller once it has sized and placed the call-out box; kept when the content
    // resizes the box.
    juce::Point<int> pinnedTopLeft;
    bool hasPinnedTopLeft = false;
    int fixedWidth = 0;

private:
    bool scrollToSelectionPending = false;
    HoverListBox presetList { "PresetList" };

    ExpansionMap& expansionMap() noexcept;
    const ExpansionMap& expansionMap() const noexcept;
    void rebuildRows();
    void toggleCategory (const PresetMenuRow& header);
    void scrollToCategory (const juce::String& name);
    void resizeCallout();
    int firstSelectedPresetRow() const;
    void selectCurrentPreset();
    static void closeIfAlive (const juce::Component::SafePointer<PresetCalloutContent>& self);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCalloutContent)
};

// The browser's check mark and folder outline, in white.
void drawCheckMark (juce::Graphics& g, juce::Rectangle<float> area);
void drawFolderIcon (juce::Graphics& g, juce::Rectangle<float> area, float alpha);
} // namespace OlvDialog
