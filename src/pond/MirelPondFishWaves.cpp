// Fish at the surface disturb the water and splash.
#include "pond/MirelPond.h"

#include "Engine/FrameTimer.h"
#include "audio/BASSSoundManager.h"
#include "pond/AquaSystem.h"
#include "pond/MultiCameraClockWater.h"

// Does nothing until both the fish system and the frame timer exist. The local target lets the
// wave logic reach the pond. It passes disturbances to the water, and drops them while there is
// none, and turns splashes into PlaySplash.
void CMirelPond::UpdateFishWaves()
{
    if (!m_pAquaSystem || !g_pFrameTimer)
        return;
    class CPondTarget final : public IFishWaveTarget
    {
    public:
        explicit CPondTarget(CMirelPond& pond) : m_Pond(pond) {}
        void AddDisturbance(const Ogre::Vector3& position, float strength) override
        {
            if (m_Pond.m_pWater)
                m_Pond.m_pWater->AddDisturbance(position, strength);
        }
        void Splash() override { m_Pond.PlaySplash(); }

    private:
        CMirelPond& m_Pond;
    } target(*this);
    const std::vector<TFishContact>& contacts = m_pAquaSystem->GetActiveFish();
    // Started on the first call, sized by the number of fish active at that moment.
    if (!m_FishWaves.IsStarted())
        m_FishWaves.Start(m_TuningControl, contacts.size());
    m_FishWaves.Update(contacts, g_pFrameTimer->GetPreciseTime(), target);
}

// Silent while the picker has no items or splashes are off, as during PrepareFirstFrame. A chosen
// index outside the sound list, or a null sound, plays nothing.
void CMirelPond::PlaySplash()
{
    if (m_SplashSoundPicker.m_Items.empty() || !m_SplashSoundsEnabled)
        return;
    const int item = m_SplashSoundPicker.Choose();
    if (item >= 0 && item < static_cast<int>(m_SplashSounds.size()) && m_SplashSounds[static_cast<size_t>(item)])
        m_SplashSounds[static_cast<size_t>(item)]->Play(true);
}
