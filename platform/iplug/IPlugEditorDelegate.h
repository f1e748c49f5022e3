#pragma once
// IEditorDelegate: the parameters and the traffic between them, the plug-in and its editor.

#include <functional>
#include <memory>
#include <vector>

#include "IPlugConfig.h"
#include "IPlugParameter.h"

class IGraphics;

class IEditorDelegate {
public:
    explicit IEditorDelegate(int nParams);
    virtual ~IEditorDelegate();
    IEditorDelegate(const IEditorDelegate&) = delete;
    IEditorDelegate& operator=(const IEditorDelegate&) = delete;

    int NParams() const { return static_cast<int>(mParams.size()); }
    // Null for an index out of range.
    IParam* GetParam(int paramIdx) { return validIdx(paramIdx) ? mParams[paramIdx].get() : nullptr; }
    const IParam* GetParam(int paramIdx) const { return validIdx(paramIdx) ? mParams[paramIdx].get() : nullptr; }

    // The plug-in's reaction to one parameter's new value; called on the thread that set it
    // (host automation: the audio thread).
    virtual void OnParamChange(int paramIdx) { (void)paramIdx; }
    // OnParamChange for every parameter in index order.
    virtual void OnParamReset(EParamSource source);

    // Editor controls bound to the parameter follow the value; nothing happens while no
    // editor is open.
    virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);
    // Every parameter's value to the editor (after a state or program restore).
    virtual void OnRestoreState();

    // An edit by the user in the editor (main thread), bracketed as one gesture so that the
    // host records it as one automation move. The value is normalised. Without a host the
    // value is stored and OnParamChange runs.
    virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) { (void)paramIdx; }
    virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
    virtual void EndInformHostOfParamChangeFromUI(int paramIdx) { (void)paramIdx; }

    // The editor's graphics context, null while no editor window is open.
    IGraphics* GetUI() const { return mGraphics; }

    // Editor factory and layout; installed by the plug-in's constructor, run by the editor
    // layer when a window opens.
    std::function<IGraphics*()> mMakeGraphicsFunc;
    std::function<void(IGraphics*)> mLayoutFunc;

protected:
    IGraphics* mGraphics = nullptr;

private:
    bool validIdx(int idx) const { return idx >= 0 && idx < NParams(); }

    std::vector<std::unique_ptr<IParam>> mParams;
};
