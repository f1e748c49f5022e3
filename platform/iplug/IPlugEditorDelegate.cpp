/*
 * Builds the parameter list and moves values between it, the plug-in and the editor. An editor's
 * edit is stored before OnParamChange runs, so the plug-in reads the new value; a restore sends
 * every value the other way.
 */
#include "IPlugEditorDelegate.h"

IEditorDelegate::IEditorDelegate(int nParams)
{
    // A negative count gives an empty list.
    if (nParams < 0) nParams = 0;
    mParams.reserve(static_cast<size_t>(nParams));
    for (int i = 0; i < nParams; ++i) mParams.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

void IEditorDelegate::OnParamReset(EParamSource source)
{
    (void)source;
    for (int i = 0; i < NParams(); ++i) OnParamChange(i);
}

void IEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
    // The editor layer overrides this; with no editor there is nobody to tell.
    (void)paramIdx;
    (void)value;
    (void)normalized;
}

void IEditorDelegate::OnRestoreState()
{
    for (int i = 0; i < NParams(); ++i) {
        const IParam* param = mParams[i].get();
        double v = param->ToNormalized(param->Constrain(param->Value()));
        // Limits only what the editor is sent: 1.2 goes out as 1, and the stored value is not
        // written.
        v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
        SendParameterValueFromDelegate(i, v, true);
    }
}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
    IParam* param = GetParam(paramIdx);
    if (!param) return;
    param->SetNormalized(normalizedValue);
    OnParamChange(paramIdx);
}
