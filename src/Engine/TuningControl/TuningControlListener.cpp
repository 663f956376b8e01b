/*
 * Removes the callbacks an owner registered, by their kept handles, when asked or on destruction.
 */
#include "Engine/TuningControl/TuningControlListener.h"

CTuningControlListener::~CTuningControlListener()
{
    // Runs when this base is destroyed, after any derived part is already gone.
    RemoveAll();
}

void CTuningControlListener::RemoveAll()
{
    // With no tree, the handles are only forgotten.
    if (m_pTuningControl)
    {
        for (const TuningControl::Handle handle : m_Handlers1)
            m_pTuningControl->RemoveHandler1(handle);
        for (const TuningControl::HandleList& handles : m_Handlers2)
            m_pTuningControl->RemoveHandlerList2(handles);
        for (const TuningControl::HandleList& handles : m_Handlers3)
            m_pTuningControl->RemoveHandlerList3(handles);
        for (const TuningControl::HandleList& handles : m_Handlers4)
            m_pTuningControl->RemoveHandlerList4(handles);
    }
    // Cleared, so a second call removes nothing.
    m_Handlers1.clear();
    m_Handlers2.clear();
    m_Handlers3.clear();
    m_Handlers4.clear();
}
