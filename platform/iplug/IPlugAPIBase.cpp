/*
 * Applies a parameter edit and reports the value read back from the parameter, not the argument.
 */
#include "IPlugAPIBase.h"

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
    IParam* param = GetParam(paramIdx);
    if (!param) return;
    param->SetNormalized(normalizedValue);
    InformHostOfParamChange(paramIdx, param->GetNormalized());
    OnParamChange(paramIdx);
}
