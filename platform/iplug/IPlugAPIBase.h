#pragma once
// IPlugAPIBase: what the plug-in asks of its host, whatever the plug-in format.

#include "IPlugPluginBase.h"

class IPlugAPIBase : public IPluginBase {
public:
    explicit IPlugAPIBase(const Config& config) : IPluginBase(config) {}

    // One edit of a parameter for the host. From the audio thread during a process call it
    // travels with that call's output; from any other thread it goes to the host directly.
    // Ids that name no parameter are dropped.
    virtual void InformHostOfParamChange(int paramIdx, double normalizedValue)
    {
        (void)paramIdx;
        (void)normalizedValue;
    }
    // Gesture brackets for an edit from the editor (main thread).
    virtual void BeginInformHostOfParamChange(int paramIdx) { (void)paramIdx; }
    virtual void EndInformHostOfParamChange(int paramIdx) { (void)paramIdx; }

    // Stores the value, tells the host, and runs OnParamChange on this thread.
    void SetParameterValue(int paramIdx, double normalizedValue);

    void BeginInformHostOfParamChangeFromUI(int paramIdx) override { BeginInformHostOfParamChange(paramIdx); }
    void SendParameterValueFromUI(int paramIdx, double normalizedValue) override
    {
        SetParameterValue(paramIdx, normalizedValue);
    }
    void EndInformHostOfParamChangeFromUI(int paramIdx) override { EndInformHostOfParamChange(paramIdx); }

    // Main thread, about every 20 ms while the editor is open.
    virtual void OnIdle() {}
};
