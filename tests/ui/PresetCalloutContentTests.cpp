/*
 * Drives the preset browser in a test window with clicks, mouse moves and wheel turns, and checks
 * its rows, callbacks, layout and pictures. The fixture builds a browser from a list of keys,
 * records its callbacks in order and hands it a map of expanded categories that outlives it. Tests
 * name rows by a compact text, which is looked up among the visible rows and turned into a point
 * to click. Tests that open several browsers remove and delete each before opening the next, and
 * clear the map where folds must not carry over.
 */
#include "GoldenImage.h"
#include "MenuTestSupport.h"

#include "state/FactoryPresets.h"
#include "ui/PresetCalloutContent.h"

#include <gtest/gtest.h>

using OlvDialog::PresetCalloutContent;

namespace
{
// Eight presets in four categories. With four headers, a separator and two actions they make 15
// rows, the number many expectations below start from.
const juce::StringArray smallListing { "Factory/Basic", "Factory/Default", "Lush/Alpha", "Lush/Beta", "Lush/Gamma",
                                       "User/Mine", "Wide/One", "Wide/Two" };

// Row texts in a compact form: "H:LUSH", "P:Beta", "-", "S", "D".
std::vector<juce::String> describe (const std::vector<PresetMenuRow>& rows)
{
    std::vector<juce::String> out;
    for (const auto& row : rows)
    {
        // Header texts are upper case, so "H:LUSH" is the header of the category whose key in the
        // expansion map is "Lush".
        switch (row.kind)
        {
            case PresetMenuRow::categoryHeader: out.push_back ("H:" + row.text); break;
            case PresetMenuRow::preset: out.push_back ("P:" + row.text); break;
            case PresetMenuRow::separator: out.push_back ("-"); break;
            case PresetMenuRow::saveAction: out.push_back ("S"); break;
            default: out.push_back ("D"); break;
        }
    }
    return out;
}

// Keeps the process-wide synchronisation flag as it was.
struct ScopedSyncFlag
{
    // The old value is read in the initialiser, before the body overwrites it. The destructor puts
    // it back even when a failed assertion leaves the test early.
    explicit ScopedSyncFlag (bool failed) : previous (shippedPresetSyncFailed.load()) { shippedPresetSyncFailed = failed; }
    ~ScopedSyncFlag() { shippedPresetSyncFailed = previous; }
    bool previous;
};

struct PresetCalloutTest : ::testing::Test
{
    // A browser in the test window, sized as the editor sizes it; calls are recorded.
    PresetCalloutContent& open (const juce::String& currentKey = "Lush/Beta", bool deleteAllowed = true,
                                const juce::StringArray& keys = smallListing)
    {
        // Replaces the pointer without deleting the browser it pointed to, so a test that opens
        // another must remove and delete the old one first. The browser writes its folds into the
        // fixture's map through the pointer it gets here.
        content = new PresetCalloutContent (
            menutest::presetMenuRowsFromListing (keys, currentKey),
            [this] (const juce::String& key) { calls.push_back ("load " + key); },
            [this] { calls.push_back ("save"); }, [this] { calls.push_back ("delete"); }, deleteAllowed,
            &expansion, [this] { calls.push_back ("close"); });
        window.addAndMakeVisible (content);
        // The height comes from the rows visible after folding, so a category already folded in
        // the map makes the browser shorter from the start.
        content->setBounds (20, 20, 300, PresetCalloutContent::heightForVisibleRows ((int) content->getVisibleRows().size()));
        tarvolo::test::pumpMessages (10);
        return *content;
    }

    juce::Point<int> rowCentre (int row)
    {
        auto& list = content->getList();
        // Scrolling has to come first: the row position is read relative to the list as scrolled,
        // and a row outside the view would give a point that misses it.
        list.scrollToEnsureRowIsOnscreen (row);
        return window.getLocalPoint (&list, list.getRowPosition (row, true).getCentre());
    }

    int indexOf (const juce::String& description)
    {
        // Searches only visible rows, so -1 also means that the preset's category is folded.
        // Indices shift with each fold and shouldn't be kept across a click.
        const auto rows = describe (content->getVisibleRows());
        const auto found = std::find (rows.begin(), rows.end(), description);
        return found == rows.end() ? -1 : (int) (found - rows.begin());
    }

    void clickRow (const juce::String& description)
    {
        const int row = indexOf (description);
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // without the click.
        ASSERT_GE (row, 0) << description;
        window.click (rowCentre (row));
    }

    // In pixels; dividing by rowHeight gives the first row shown.
    int viewY() { return content->getList().getViewport()->getViewPositionY(); }

    // Leaves room around the browser, which sits at 20, 20 and is 300 wide, so tests can move the
    // mouse off it and place another list beside it.
    menutest::TestWindow window { 400, 560 };
    PresetCalloutContent::ExpansionMap expansion;
    std::vector<juce::String> calls;
    PresetCalloutContent* content = nullptr;
};

// The rows of smallListing with nothing folded. Default leads its category although the listing
// has Basic first, and User comes after Wide.
const std::vector<juce::String> allSmallRows { "H:FACTORY", "P:Default", "P:Basic", "H:LUSH", "P:Alpha", "P:Beta",
                                               "P:Gamma", "H:WIDE", "P:One", "P:Two", "H:USER", "P:Mine",
                                               "-", "S", "D" };
} // namespace

TEST_F (PresetCalloutTest, NewCategoriesShowExpandedAndAreEnteredAsExpanded)
{
    // Only Wide is known beforehand, and as folded; the browser must keep that and add the other
    // three as expanded.
    expansion["Wide"] = false;
    open();
    const PresetCalloutContent::ExpansionMap expected { { "Factory", true }, { "Lush", true }, { "User", true }, { "Wide", false } };
    EXPECT_EQ (expansion, expected);

    auto withoutWide = allSmallRows;
    // Positions 8 and 9 are the two Wide presets; their header at 7 stays visible.
    withoutWide.erase (withoutWide.begin() + 8, withoutWide.begin() + 10);
    EXPECT_EQ (describe (content->getVisibleRows()), withoutWide);
}

// A header click folds its category and reports nothing; a second click brings the rows back
// in their order.
TEST_F (PresetCalloutTest, HeaderClickFoldsAndUnfoldsWithoutReporting)
{
    const struct
    {
        const char* header;
        const char* category;
        std::vector<juce::String> hidden;
    } cases[] = {
        { "H:FACTORY", "Factory", { "P:Default", "P:Basic" } },
        { "H:LUSH", "Lush", { "P:Alpha", "P:Beta", "P:Gamma" } },
        { "H:WIDE", "Wide", { "P:One", "P:Two" } },
        { "H:USER", "User", { "P:Mine" } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from an empty map, so folds from the previous header can't hide rows
        // here.
        expansion.clear();
        calls.clear();
        open();

        clickRow (c.header);
        auto expected = allSmallRows;
        for (const auto& hidden : c.hidden)
            expected.erase (std::find (expected.begin(), expected.end(), hidden));
        EXPECT_EQ (describe (content->getVisibleRows()), expected) << c.header;
        EXPECT_FALSE (expansion[c.category]) << c.header;
        // Opening selects the current preset, and the fold must clear that selection even when the
        // preset's own category stays open.
        EXPECT_EQ (content->getList().getNumSelectedRows(), 0) << c.header;

        // The header keeps its row when its category folds, since only rows below it disappear, so
        // the same text finds it again.
        clickRow (c.header);
        EXPECT_EQ (describe (content->getVisibleRows()), allSmallRows) << c.header;
        EXPECT_TRUE (expansion[c.category]) << c.header;
        EXPECT_TRUE (calls.empty()) << c.header;

        window.removeChildComponent (content);
        delete content;
    }
}

// Each row kind reports what it stands for and nothing else, then closes.
TEST_F (PresetCalloutTest, RowsReportTheirChoiceThenClose)
{
    // Choosing the preset that is already current still loads it. With deletion not allowed, the
    // delete row closes the browser without reporting a delete, while separators and headers
    // neither report nor close.
    const struct
    {
        const char* row;
        bool deleteAllowed;
        std::vector<juce::String> calls;
    } cases[] = {
        { "P:One", true, { "load Wide/One", "close" } },
        { "P:Beta", true, { "load Lush/Beta", "close" } },
        { "P:Mine", false, { "load User/Mine", "close" } },
        { "S", true, { "save", "close" } },
        { "D", true, { "delete", "close" } },
        { "D", false, { "close" } },
        { "-", true, {} },
        { "H:WIDE", true, {} },
    };

    for (const auto& c : cases)
    {
        expansion.clear();
        calls.clear();
        open ("Lush/Beta", c.deleteAllowed);
        clickRow (c.row);
        EXPECT_EQ (calls, c.calls) << c.row << (c.deleteAllowed ? "" : " (delete not allowed)");
        window.removeChildComponent (content);
        delete content;
    }
}

// A load callback that deletes the browser (as closing the call-out does) must not reach the
// deleted browser for the follow-up close.
TEST_F (PresetCalloutTest, CallbackThatDeletesTheBrowserLeavesNoDanglingCall)
{
    int closes = 0;
    PresetCalloutContent* browser = nullptr;
    auto deleteBrowser = [&] { window.removeChildComponent (browser); delete browser; };
    // Built by hand because the callbacks must delete the browser itself. It gets no expansion
    // map, so the browser also has to work without one.
    browser = new PresetCalloutContent (menutest::presetMenuRowsFromListing (smallListing, "Lush/Beta"),
                                        [&] (const juce::String&) { deleteBrowser(); }, deleteBrowser, deleteBrowser,
                                        true, nullptr, [&] { ++closes; });
    // Lets clickRow find the rows. After the click this pointer dangles, so the checks use only
    // the safe pointer and the counter.
    content = browser;
    window.addAndMakeVisible (browser);
    browser->setBounds (20, 20, 300, PresetCalloutContent::heightForVisibleRows (15));
    juce::Component::SafePointer<juce::Component> alive (browser);

    clickRow ("P:Alpha");
    // A close that was posted instead of called directly would arrive here and be counted.
    tarvolo::test::pumpMessages (20);

    EXPECT_EQ (alive.getComponent(), nullptr);
    EXPECT_EQ (closes, 0);
}

TEST_F (PresetCalloutTest, OpensWithTheCurrentPresetAsSecondVisibleRow)
{
    const struct
    {
        const char* current;
        const char* row;
        // The eight extra presets put Beta at row 5, so the view starts at row 4. Two is at row 17
        // and would need the view to start at 16, but 23 rows with 14 shown can't scroll past 9.
        int expectedTopRow;
    } cases[] = {
        { "Factory/Default", "P:Default", 0 },
        { "Lush/Beta", "P:Beta", 4 },
        { "Wide/Two", "P:Two", 9 }, // as far as the view goes: 23 rows, 14 shown
    };

    for (const auto& c : cases)
    {
        // Enough rows that the list scrolls.
        auto keys = smallListing;
        for (int i = 0; i < 8; ++i)
            keys.add ("Lush/Zeta " + juce::String (i));
        expansion.clear();
        open (c.current, true, keys);

        const int row = indexOf (c.row);
        // The current preset must be selected as well as scrolled into place.
        EXPECT_EQ (content->getList().getSelectedRow(), row) << c.current;
        EXPECT_EQ (viewY(), c.expectedTopRow * PresetCalloutContent::rowHeight) << c.current;
        window.removeChildComponent (content);
        delete content;
    }
}

TEST_F (PresetCalloutTest, HeightFollowsTheVisibleRowsUpToFourteen)
{
    const struct
    {
        int rows;
        // Each row takes 28 and the margins 8, so no rows leave 8 and 13 rows give 372. From 14
        // rows on the height stays at 400 and the list scrolls.
        int height;
    } cases[] = { { 0, 8 }, { 1, 36 }, { 13, 372 }, { 14, 400 }, { 20, 400 } };
    for (const auto& c : cases)
        EXPECT_EQ (PresetCalloutContent::heightForVisibleRows (c.rows), c.height) << c.rows;

    auto keys = smallListing;
    for (int i = 0; i < 5; ++i)
        keys.add ("Wide/Extra " + juce::String (i));
    open ("Lush/Beta", true, keys); // 20 rows
    EXPECT_EQ (content->getHeight(), 400);
    EXPECT_TRUE (content->getList().getVerticalScrollBar().isVisible());

    // Folding hides the two listed Wide presets and the five added ones, so 20 rows become 13. The
    // browser has to change its own height, since nothing here sets it, and must leave its width
    // alone.
    clickRow ("H:WIDE"); // 13 rows
    EXPECT_EQ (content->getHeight(), 372);
    EXPECT_EQ (content->getWidth(), 300);
}

// Folding or unfolding a category brings its header to the top of the list, as far as the
// list can scroll.
TEST_F (PresetCalloutTest, FoldingScrollsTheHeaderToTheTop)
{
    auto keys = smallListing;
    for (int i = 0; i < 25; ++i)
        keys.add ("Wide/Extra " + juce::String (i));
    open ("Factory/Default", true, keys);
    auto& viewport = *content->getList().getViewport();

    // The cases run in order on one browser, each starting from the folds the previous one left.
    // Wide holds 27 presets, so with all open its header is at row 7 and the User header at 7 + 27
    // + 1 = 35.
    const struct
    {
        const char* header;
        int row;      // the header's row after the click
        int topRow;   // the first visible row: the header's, or the last the list can scroll to
    } cases[] = {
        { "H:LUSH", 3, 3 },   // folded, 37 rows
        { "H:LUSH", 3, 3 },   // unfolded, 40 rows
        { "H:WIDE", 7, 0 },   // folded, 13 rows: nothing to scroll
        { "H:WIDE", 7, 7 },   // unfolded
        { "H:USER", 35, 25 }, // folded, 39 rows: scrolled to the end
    };

    for (const auto& c : cases)
    {
        // Starting from the top keeps a scroll position of the previous case from passing the
        // check. For the User header clickRow scrolls just far enough to show row 35, which is
        // less than the expected top row of 25.
        viewport.setViewPosition (0, 0);
        clickRow (c.header);
        EXPECT_EQ (indexOf (c.header), c.row) << c.header;
        EXPECT_EQ (viewY(), c.topRow * PresetCalloutContent::rowHeight) << c.header;
    }
}

// The hover row follows the mouse row by row, also with the list scrolled, and clears when the
// mouse leaves.
TEST_F (PresetCalloutTest, HoverFollowsTheMouse)
{
    auto keys = smallListing;
    for (int i = 0; i < 8; ++i)
        keys.add ("Lush/Zeta " + juce::String (i));
    open ("Lush/Beta", true, keys);
    auto& list = content->getList();
    // Beta is at row 5 and the view opens one row above it, so the list is already scrolled; a
    // hover row computed without the scroll offset would be wrong.
    ASSERT_GT (viewY(), 0);
    EXPECT_EQ (list.getHoveredRow(), -1);

    const int firstShown = viewY() / PresetCalloutContent::rowHeight;
    for (int row = firstShown; row < firstShown + 5; ++row)
    {
        // These rows are in view already, so the point is computed directly, without rowCentre and
        // its scrolling.
        window.moveTo (window.getLocalPoint (&list, list.getRowPosition (row, true).getCentre()));
        EXPECT_EQ (list.getHoveredRow(), row);
    }

    // This point lies above the browser's top edge at 20 and right of its right edge at 320.
    window.moveTo ({ 390, 10 });
    EXPECT_EQ (list.getHoveredRow(), -1);
}

TEST_F (PresetCalloutTest, HoveredRowIsFilledAndTheCurrentPresetKeepsItsDarkFill)
{
    open ("Lush/Beta");
    auto& list = content->getList();
    auto fillAt = [&] (int row)
    {
        // Renders anew on each call, so the colour reflects the hover state of that moment. The
        // point is converted to the browser's coordinates because the snapshot covers the browser,
        // not the list.
        const auto snapshot = tarvolo::test::renderComponent (*content);
        // Above the text and clear of the rounded corners.
        const auto rowArea = list.getRowPosition (row, true);
        const auto point = content->getLocalPoint (&list, rowArea.getTopLeft() + juce::Point<int> (rowArea.getWidth() / 2, 3));
        return snapshot.getPixelAt (point.x, point.y);
    };

    const int alpha = indexOf ("P:Alpha"), beta = indexOf ("P:Beta");
    const auto alphaIdle = fillAt (alpha);
    window.moveTo (rowCentre (alpha));
    const auto alphaHovered = fillAt (alpha);
    // The margin of 0.1 asks for a visible change and not just a rounding difference.
    EXPECT_GT (alphaHovered.getBrightness(), alphaIdle.getBrightness() + 0.1f);

    // Taken while the mouse is still over Alpha, so it is Beta's colour without hover.
    const auto betaIdle = fillAt (beta);
    window.moveTo (rowCentre (beta));
    EXPECT_EQ (fillAt (beta), betaIdle); // active rows are not drawn as hovered
    EXPECT_LT (betaIdle.getBrightness(), alphaIdle.getBrightness());
}

TEST_F (PresetCalloutTest, SyncNoticeShowsOnlyWhenTheLibraryFlagsAProblem)
{
    for (const bool failed : { false, true })
    {
        // Must be set before the browser is opened and checked; the previous value returns at the
        // end of each pass.
        ScopedSyncFlag flag (failed);
        expansion.clear();
        open();
        content->resized();

        const auto& banner = content->getBanner();
        EXPECT_EQ (banner.isVisible(), failed);
        const auto listTop = content->getList().getY();
        if (failed)
        {
            EXPECT_EQ (banner.getText(), "Some factory presets couldn't be updated. If this continues, contact support.");
            EXPECT_GT (banner.getHeight(), 14);
            // The notice may take at most half of the height inside the margins: with a browser
            // 400 high, (400 - 8) / 2 = 196.
            EXPECT_LE (banner.getHeight(), (content->getHeight() - 8) / 2);
            // The list starts right below the notice, with no gap, and still ends 4 above the
            // bottom edge, so the notice takes its space from the list and not from the margins.
            EXPECT_EQ (listTop, 4 + banner.getHeight());
            EXPECT_EQ (content->getList().getBottom(), content->getHeight() - 4);
        }
        else
        {
            EXPECT_EQ (listTop, 4);
            EXPECT_EQ (content->getList().getHeight(), content->getHeight() - 8);
        }
        window.removeChildComponent (content);
        delete content;
    }
}

// In a browser too small for the notice, the notice takes half the inner height and scrolls.
TEST_F (PresetCalloutTest, SyncNoticeTallerThanHalfTheBrowserScrolls)
{
    ScopedSyncFlag flag (true);
    open ("Lush/Beta", true, { "Lush/Beta" });
    // Inside margins of 4 this leaves 112 by 92. Half of 92 is 46, so the notice fills 4 to 50 and
    // the list gets the other 46.
    content->setSize (120, 100);
    const auto& banner = content->getBanner();
    EXPECT_EQ (banner.getHeight(), (100 - 8) / 2);
    EXPECT_TRUE (banner.isScrollable());
    EXPECT_EQ (content->getList().getBounds(), juce::Rectangle<int> (4, 4 + 46, 112, 92 - 46));
}

// The caller's map keeps folded categories between two openings of the browser.
TEST_F (PresetCalloutTest, FoldingSurvivesReopening)
{
    open();
    clickRow ("H:LUSH");
    window.removeChildComponent (content);
    delete content;

    // Adds the new category to a copy because the shared listing is constant. A category that
    // first appears on reopening must show expanded, while Lush stays folded.
    open ("Lush/Beta", true, [] { auto keys = smallListing; keys.add ("Deep/Sea"); return keys; }());
    // This is the real proof of the fold: looking up a missing category in the map would also read
    // false.
    EXPECT_EQ (indexOf ("P:Alpha"), -1);
    EXPECT_GE (indexOf ("P:Sea"), 0);
    EXPECT_TRUE (expansion["Deep"]);
    EXPECT_FALSE (expansion["Lush"]);
}

// Inside a call-out box, folding resizes the box and keeps its pinned top-left, also after the
// box has re-placed itself; a box deleted before that re-placing is left alone.
TEST_F (PresetCalloutTest, FoldingResizesTheCallOutAndKeepsItsTopLeft)
{
    for (const bool deleteBoxAtOnce : { false, true })
    {
        // Declared before the box, which only refers to it, so the browser is destroyed last and
        // survives the box being deleted in the second pass.
        PresetCalloutContent browser (menutest::presetMenuRowsFromListing (smallListing, "Lush/Beta"),
                                      nullptr, nullptr, nullptr, true, nullptr, nullptr);
        browser.setSize (300, PresetCalloutContent::heightForVisibleRows (15));
        auto box = std::make_unique<juce::CallOutBox> (browser, juce::Rectangle<int> (50, 60, 300, 1), &window);
        box->setLookAndFeel (&menutest::borderlessCalloutLook());
        box->setArrowSize (0.0f);
        // Overrides the place the box chose for itself; the pinned corner set below must match
        // this position for the later bounds to hold.
        box->setBounds (50, 66, 300, browser.getHeight());
        browser.fixedWidth = 300;
        browser.pinnedTopLeft = { 50, 66 };
        browser.hasPinnedTopLeft = true;
        tarvolo::test::pumpMessages (20);

        auto& list = browser.getList();
        // Row 7 is the Wide header. Folding it hides two presets, so 15 rows become 13.
        list.scrollToEnsureRowIsOnscreen (7);
        ASSERT_EQ (describe (browser.getVisibleRows())[7], "H:WIDE");
        window.click (window.getLocalPoint (&list, list.getRowPosition (7, true).getCentre()));
        ASSERT_EQ (browser.getVisibleRows().size(), 13u);

        if (deleteBoxAtOnce)
        {
            // Deletes the box after the fold but before pending messages run; pumping then shows
            // that the browser's postponed work copes with the box being gone. There are no bounds
            // left to check, so the pass ends here.
            box.reset();
            tarvolo::test::pumpMessages (30);
            continue;
        }

        // The new height is 13 * 28 + 8 = 372 with the corner still at 50, 66. It is checked at
        // once and again after the messages, because the box's own re-placing could move it.
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (50, 66, 300, 372));
        tarvolo::test::pumpMessages (30);
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (50, 66, 300, 372));
        EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 0, 300, 372));
        box->setLookAndFeel (nullptr);
    }
}

// Screenshots from the factory presets a fresh library installs, with two user presets, most
// categories folded.
TEST_F (PresetCalloutTest, GoldenBrowserWithAFewCategories)
{
    const auto keys = menutest::installedPresetKeys ({ "Night Drive", "Wide Pad 2" });
    // Stops here if the library installed too few presets, so the failure isn't reported as a mere
    // picture difference.
    ASSERT_GT (keys.size(), 100);

    for (const auto* category : factoryPresetCategories)
        expansion[category] = false;
    // The one category set open here holds both the current preset and the hovered one, so their
    // rows are visible.
    expansion["Classic Chorus"] = true;

    for (const bool failed : { false, true })
    {
        ScopedSyncFlag flag (failed);
        // The map is not cleared between the two passes, so both pictures show the same folds and
        // differ by the notice.
        open ("Classic Chorus/Dimension Button", false, keys);
        content->setSize (340, content->getHeight());
        // Hover comes after the resize, since the row's centre depends on the final width.
        window.moveTo (rowCentre (indexOf ("P:Juno Bath")));
        tarvolo::test::pumpMessages (20);
        EXPECT_MATCHES_GOLDEN (menutest::renderOnBackdrop (*content), failed ? "preset-browser-sync-notice" : "preset-browser", tarvolo::test::GoldenTolerance {});
        window.removeChildComponent (content);
        delete content;
    }
}

// The end of the list: the user presets with the current one, and the actions with save hovered.
TEST_F (PresetCalloutTest, GoldenBrowserUserPresetsAndActions)
{
    const auto keys = menutest::installedPresetKeys ({ "Night Drive", "Wide Pad 2" });
    for (const auto* category : factoryPresetCategories)
        expansion[category] = false;

    open ("User/Night Drive", true, keys);
    content->setSize (340, content->getHeight());
    // Looking up the centre also scrolls the save row into view if it lies below the visible part.
    window.moveTo (rowCentre (indexOf ("S")));
    tarvolo::test::pumpMessages (20);
    EXPECT_MATCHES_GOLDEN (menutest::renderOnBackdrop (*content), "preset-browser-user", tarvolo::test::GoldenTolerance {});
}

// A trackpad scroll over the rows is the viewport's alone: the list scrolls as far as a plain
// list box does, not twice as far. A wheel over the rows scrolls too.
TEST_F (PresetCalloutTest, WheelOverTheRowsScrollsTheList)
{
    // A bare list with as many rows as the browser serves as the reference for how far one wheel
    // event scrolls.
    struct Rows : juce::ListBoxModel
    {
        int getNumRows() override { return 40; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    } rows;

    auto keys = smallListing;
    for (int i = 0; i < 25; ++i)
        keys.add ("Lush/Zeta " + juce::String (i));
    open ("Factory/Default", true, keys);
    ASSERT_EQ (content->getVisibleRows().size(), 40u);

    juce::ListBox plain ("plain", &rows);
    plain.setRowHeight (PresetCalloutContent::rowHeight);
    window.addAndMakeVisible (plain);
    // 392 is 14 rows of 28, the same as the browser's list inside its margins, so both lists have
    // the same scroll range. It starts at 330, beside the browser's right edge at 320.
    plain.setBounds (330, 20, 60, 392);

    auto scrolledBy = [this] (juce::ListBox& list, bool smooth)
    {
        // Resets the position so that each measurement starts from the top and doesn't add to the
        // one before.
        list.getViewport()->setViewPosition (0, 0);
        const auto row = window.getLocalPoint (&list, list.getRowPosition (3, true).getCentre());
        window.wheel (row, -0.2f, smooth);
        tarvolo::test::pumpMessages (30);
        return list.getViewport()->getViewPositionY();
    };

    const auto plainSmooth = scrolledBy (plain, true);
    // Without this check the comparison below would also pass if neither list moved.
    ASSERT_GT (plainSmooth, 0);
    EXPECT_EQ (scrolledBy (content->getList(), true), plainSmooth);
    // For a wheel that isn't smooth only some movement is required, not the plain list's distance.
    EXPECT_GT (scrolledBy (content->getList(), false), 0);
    window.removeChildComponent (&plain);
}
