#include "KnobTestSupport.h"

#include "tests/XvfbWindows.h"

namespace tarvolo::test
{
void allowWindowsWithoutWindowManager()
{
    xvfb::allowWindowsWithoutWindowManager();
}
} // namespace tarvolo::test
