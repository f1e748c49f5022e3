/*
 * Joins the plug-in bases to a Vst3Adapter, which does the host-facing work; parameter edits and
 * outgoing MIDI pass straight to it. The adapter is built after both bases, since it reads the
 * parameter count while constructing.
 */
#include "IPlugVST3.h"

#include "Vst3Adapter.h"

IPlugVST3::IPlugVST3(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config)
    , IPlugProcessor(config)
    , mVst3(std::make_unique<Vst3Adapter>(*this))
{
    (void)info;
}

// Defined here, where Vst3Adapter is a complete type that the unique_ptr can delete.
IPlugVST3::~IPlugVST3() = default;

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
    mVst3->informHost(paramIdx, normalizedValue);
}

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
    mVst3->beginEdit(paramIdx);
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
    mVst3->endEdit(paramIdx);
}

bool IPlugVST3::SendMidiMsg(const IMidiMsg& msg)
{
    return mVst3->sendMidi(msg);
}

void IPlugVST3::OnActivate(bool active)
{
    if (active) OnParamReset(kHost);
}

v3_funknown** IPlugVST3::GetAudioProcessorInterface()
{
    return mVst3->processorInterface();
}

bool IPlugVST3::IsProcessThread() const
{
    return mVst3->isProcessThread();
}

namespace {
// Shared by all instances in the process; null until a factory is set.
std::atomic<IPlugVST3::ViewFactory> gViewFactory{nullptr};
}

void IPlugVST3::SetViewFactory(ViewFactory factory)
{
    gViewFactory.store(factory);
}

IPlugVST3::ViewFactory IPlugVST3::GetViewFactory()
{
    return gViewFactory.load();
}
