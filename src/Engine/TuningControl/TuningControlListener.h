// Base of an owner whose tuning callbacks go when it goes: it keeps the handles
// of its registrations and removes their entries on destruction.
#pragma once

#include "Engine/TuningControl/TuningControl.h"

#include <vector>

class CTuningControlListener
{
public:
    explicit CTuningControlListener(TuningControl* pTuningControl) : m_pTuningControl(pTuningControl) {}
    virtual ~CTuningControlListener();
    CTuningControlListener(const CTuningControlListener&) = delete;
    CTuningControlListener& operator=(const CTuningControlListener&) = delete;

    // Removes every entry whose handle is kept here, then forgets the handles.
    // An owner whose tree dies before this base must call it first.
    void RemoveAll();

protected:
    TuningControl* m_pTuningControl;
    std::vector<TuningControl::Handle> m_Handlers1;
    std::vector<TuningControl::HandleList> m_Handlers2;
    std::vector<TuningControl::HandleList> m_Handlers3;
    std::vector<TuningControl::HandleList> m_Handlers4;
};
