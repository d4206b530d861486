#include "HostValueReporter.h"

HostValueReporter::HostValueReporter (juce::AudioProcessor& processorToReport)
    : processor (processorToReport),
      active (processorToReport.wrapperType == juce::AudioProcessor::wrapperType_LV2),
      poller ([this] { report(); })
{
    if (active)
    {
        poller.start();
        requestReport(); // the wrapper starts listening only after the processor exists
    }
}

void HostValueReporter::requestReport() noexcept
{
    if (active)
        poller.requestRun();
}

void HostValueReporter::report()
{
    // The value is unchanged, so the parameter tree's listeners (modified tracking) stay quiet.
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}
