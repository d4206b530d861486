/*
 * Tests the shared ticker that calls its registered clients on a timer. The ticker is a single
 * instance for the whole process, so each test must start with it empty and leave it empty.
 * Recording clients write their number to the fixture's log and unregister when destroyed. Most
 * passes are run by calling the timer callback directly, which keeps them exact; the last test
 * lets the real timer run.
 */
#include "GoldenImage.h"

#include "ui/OlvUiTicker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
// A client that records its ticks and can run an action from inside its own tick.
struct RecordingClient : OlvUiTicker::Client
{
    explicit RecordingClient (std::vector<int>& logToUse, int idToUse) : log (logToUse), id (idToUse) {}
    // Unregistering here keeps a test that ends early from leaving a dangling pointer in the
    // shared ticker. It also runs for clients that were never added or have already left.
    ~RecordingClient() override { OlvUiTicker::instance().removeClient (this); }

    void tick() override
    {
        // Logged before the action runs, so an action that looks at the log finds its own tick in
        // it.
        log.push_back (id);
        if (onTick)
            onTick();
    }

    std::vector<int>& log;
    int id;
    std::function<void()> onTick;
};

struct OlvUiTickerTest : ::testing::Test
{
    OlvUiTicker& ticker = OlvUiTicker::instance();
    std::vector<int> log;

    // A failed assertion in SetUp skips the test body, so leftovers are reported here and not as a
    // confusing tick count later.
    void SetUp() override { ASSERT_EQ (ticker.getNumClients(), 0) << "a client of an earlier test is still registered"; }
};
} // namespace

TEST_F (OlvUiTickerTest, RunsOnlyWhileClientsAreRegistered)
{
    RecordingClient a (log, 1), b (log, 2);
    EXPECT_FALSE (ticker.isTimerRunning());

    ticker.addClient (&a);
    ticker.addClient (&a);
    EXPECT_EQ (ticker.getNumClients(), 1) << "adding twice keeps one entry";
    EXPECT_TRUE (ticker.isTimerRunning());
    // The interval is in milliseconds, about 62 passes a second.
    EXPECT_EQ (ticker.getTimerInterval(), 16);

    ticker.addClient (&b);
    ticker.removeClient (&a);
    EXPECT_TRUE (ticker.isTimerRunning()) << "one client is still registered";
    ticker.removeClient (&b);
    EXPECT_FALSE (ticker.isTimerRunning()) << "the last client left";

    ticker.removeClient (&a);
    EXPECT_FALSE (ticker.isTimerRunning());
}

TEST_F (OlvUiTickerTest, RemovingAnUnknownClientStopsAnEmptyTicker)
{
    RecordingClient a (log, 1), stranger (log, 9);
    ticker.addClient (&a);
    ticker.removeClient (&a);
    // addClient starts the timer even when the list ends up empty by an earlier removal.
    ticker.addClient (nullptr);
    EXPECT_TRUE (ticker.isTimerRunning());
    // The stranger isn't in the list, yet the call must still notice that the list is empty and
    // stop the timer.
    ticker.removeClient (&stranger);
    EXPECT_FALSE (ticker.isTimerRunning());
}

TEST_F (OlvUiTickerTest, APassTicksEachClientOnceInOrder)
{
    RecordingClient a (log, 1), b (log, 2), c (log, 3);
    ticker.addClient (&b);
    ticker.addClient (&a);
    // The second add of b must neither move it nor make it tick twice, so it keeps its place ahead
    // of a.
    ticker.addClient (&b);
    ticker.addClient (&c);
    ticker.timerCallback();
    EXPECT_EQ (log, (std::vector<int> { 2, 1, 3 }));
}

TEST_F (OlvUiTickerTest, NeverTicksAClientRemovedDuringThePass)
{
    RecordingClient first (log, 1), second (log, 2), third (log, 3), newcomer (log, 4);
    // The first client removes the second; the third removes itself and adds a newcomer, which
    // waits for the next pass.
    first.onTick = [&] { ticker.removeClient (&second); };
    // The list has two clients before this swap and two after it, so its size alone doesn't show
    // that it changed during the pass.
    third.onTick = [&] {
        ticker.removeClient (&third);
        ticker.addClient (&newcomer);
    };
    ticker.addClient (&first);
    ticker.addClient (&second);
    ticker.addClient (&third);
    ticker.timerCallback();
    // Client 2 was registered when the pass began and is still left out; client 4 joined during
    // the pass and must wait.
    EXPECT_EQ (log, (std::vector<int> { 1, 3 }));

    log.clear();
    first.onTick = nullptr;
    ticker.timerCallback();
    EXPECT_EQ (log, (std::vector<int> { 1, 4 }));

    ticker.removeClient (&first);
    ticker.removeClient (&newcomer);
    EXPECT_FALSE (ticker.isTimerRunning());
}

TEST_F (OlvUiTickerTest, NeverTicksAClientDeletedDuringThePass)
{
    RecordingClient first (log, 1), last (log, 3);
    auto doomed = std::make_unique<RecordingClient> (log, 2);
    // Resetting the pointer runs the client's destructor, which unregisters it in the middle of
    // the pass.
    first.onTick = [&] { doomed.reset(); };
    ticker.addClient (&first);
    ticker.addClient (doomed.get());
    ticker.addClient (&last);
    ticker.timerCallback();
    EXPECT_EQ (log, (std::vector<int> { 1, 3 }));
    EXPECT_EQ (ticker.getNumClients(), 2);
}

TEST_F (OlvUiTickerTest, TheRunningTimerTicksUntilTheLastClientLeaves)
{
    RecordingClient a (log, 1);
    int passesAfterRemoval = 0;
    a.onTick = [&] {
        // The third tick has already been logged here, so the client leaves during its third pass.
        // Any later tick would make the log longer and be counted.
        if (log.size() == 3)
            ticker.removeClient (&a);
        else if (log.size() > 3)
            ++passesAfterRemoval;
    };
    ticker.addClient (&a);
    // Three passes take about 48 milliseconds; the rest of the pumping gives an unwanted fourth
    // the time to show up.
    tarvolo::test::pumpMessages (200);
    EXPECT_EQ (log.size(), 3u);
    EXPECT_EQ (passesAfterRemoval, 0);
    EXPECT_FALSE (ticker.isTimerRunning());
}
