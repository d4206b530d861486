// Golden screenshots of the editor with the preset browser open and with each dialog of the
// preset flows.

#include "PresetFlowTestSupport.h"
#include "tests/SlotStoreTestAccess.h"

#include <gtest/gtest.h>

using namespace tarvolo::test;

namespace
{
// Renders the editor with the preset browser or one preset dialog open and compares the picture
// with a stored golden, once per table entry. An entry holds the golden's name, an action that
// brings the state up and a check that its fade has ended. The test body fills the user folder the
// same way each time, refreshes the cache, runs the action, waits for the check and takes the
// picture. Some actions depend on that folder: "Warm Strings" must exist to be loaded or
// overwritten, and "Blocked" must make a save fail.
struct PresetGoldenCase
{
    const char* golden;
    std::function<void (PresetFlowEditor&)> open;
    std::function<bool (PresetFlowEditor&)> settled;
};

// Card and background dimming must both have reached full strength, or the picture would catch a
// fade halfway. Requiring a single open dialog also keeps out the moment when one dialog of a flow
// is leaving while the next comes up.
bool dialogSettled (PresetFlowEditor& e)
{
    auto* host = dynamic_cast<Olvrin::ui::ModalTransitionHost*> (e.editor->getTopDialog());
    return host != nullptr && host->getContent()->getAlpha() >= 1.0f && host->getDimLevel() >= 1.0f
           && e.editor->getOpenDialogCount() == 1;
}

// Plants the path without a load, so the name dialog can propose a name without that preset having
// to be loaded.
void setCurrentPath (PresetFlowEditor& e, const juce::String& path)
{
    SlotStoreTestAccess::setPresetPath (e.processor().getSlotStore(), 0, path);
}

// Answers the name dialog with a name, leaving the next dialog of the flow to come up.
void saveWithName (PresetFlowEditor& e, const juce::String& name)
{
    e.browser().savePresetFlow();
    if (auto* card = e.waitForCard<OlvDialog::PresetNameContent> ("Save Preset"))
    {
        card->textField.setText (name, false);
        PresetFlowEditor::press (card->confirmButton);
    }
}

const PresetGoldenCase cases[] = {
    { "editor-preset-browser",
      [] (PresetFlowEditor& e) {
          e.browser().loadPreset ("User/Warm Strings");
          auto& expanded = e.browser().getExpandedCategories();
          // Sets the state of each listed category before opening, so the picture shows just
          // Factory and User unfolded, whatever was unfolded before.
          for (const auto& category : browserCategoryOrder (groupPresetsByCategory (e.browser().getPresetCache())))
              expanded[category] = category == "Factory" || category == "User";
          e.browser().openPresetMenu();
      },
      [] (PresetFlowEditor& e) { return e.presetCallout() != nullptr && e.presetCallout()->getAlpha() >= 1.0f; } },
    { "editor-preset-save-name",
      [] (PresetFlowEditor& e) {
          setCurrentPath (e, "Bass/Rubber Low End");
          e.browser().savePresetFlow();
      },
      dialogSettled },
    { "editor-preset-overwrite", [] (PresetFlowEditor& e) { saveWithName (e, "Warm Strings"); }, dialogSettled },
    { "editor-preset-invalid-name", [] (PresetFlowEditor& e) { saveWithName (e, "CON"); }, dialogSettled },
    { "editor-preset-save-failed", [] (PresetFlowEditor& e) { saveWithName (e, "Blocked"); }, dialogSettled },
    { "editor-preset-delete-confirm",
      [] (PresetFlowEditor& e) {
          // Loading the user preset makes the delete flow ask for confirmation. The delete-factory
          // entry below leaves this out and stays on the preset a new editor starts with.
          e.browser().loadPreset ("User/Warm Strings");
          e.browser().deletePresetFlow();
      },
      dialogSettled },
    { "editor-preset-delete-factory", [] (PresetFlowEditor& e) { e.browser().deletePresetFlow(); }, dialogSettled },
    { "editor-preset-load-failed", [] (PresetFlowEditor& e) { e.browser().loadPreset ("Bass/Not There"); }, dialogSettled },
};
} // namespace

class PresetGolden : public ::testing::TestWithParam<PresetGoldenCase>
{
};

TEST_P (PresetGolden, EditorWithTheFlowOpenMatchesItsGolden)
{
    const auto& c = GetParam();
    PresetFlowEditor e;
    // Cleared at the start as well as at the end, because a failed ASSERT leaves the test before
    // its last lines.
    clearUserPresets (e.library());
    juce::String saved;
    ASSERT_TRUE (e.library().saveUserPreset ("Warm Strings", saved).wasOk());
    // create() also makes missing parent folders, so "Blocked.olv" becomes a folder with a file in
    // it, and saving a preset under that name cannot succeed.
    ASSERT_TRUE (e.library().userFolder.getChildFile ("Blocked.olv").getChildFile ("inside.txt").create().wasOk());
    e.browser().refreshPresetCache();

    c.open (e);
    ASSERT_TRUE (pumpUntil ([&] { return c.settled (e); })) << c.golden;
    pumpMessages (400); // button hovers and the load flash settle
    // Whether the window manager hands the window the keyboard focus depends on timing; the
    // name field's focus outline would then come and go, so the picture is taken unfocused.
    juce::Component::unfocusAllComponents();

    const auto image = renderComponent (*e.editor);
    EXPECT_MATCHES_GOLDEN (image, c.golden);

    e.fixture.closeEditor();
    clearUserPresets (e.library());
}

// Test names in GoogleTest may not contain dashes, so "editor-preset-overwrite" runs as
// "editor_preset_overwrite".
INSTANTIATE_TEST_SUITE_P (Flows, PresetGolden, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<PresetGoldenCase>& testInfo)
                          { return juce::String (testInfo.param.golden).replaceCharacter ('-', '_').toStdString(); });
