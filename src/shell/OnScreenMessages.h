// Short texts over the scene (the key help, notices): each shows after its
// delay, fades in, stays, fades out and is dropped. Every frame, before the
// scene is drawn, Update hands the visible ones to a text drawer, each as a
// black shadow with the coloured text slightly up and left of it.
//
// Time is the frame clock's, so a paused clock holds the messages too. Main
// thread only.
#pragma once

#include "Engine/ElapsedTimer.h"
#include "platform/wstr.h"

#include <vector>

class TextureText;

class COnScreenMessages
{
public:
    static COnScreenMessages& Instance();

    void Add(const WString& text, float x, float y, float red, float green, float blue, float alpha, float scale,
        float delay, float duration);
    // Drops expired messages and adds the visible ones to the drawer.
    void Update(TextureText& drawer);

    int GetCount() const { return static_cast<int>(m_Messages.size()); }
    // Seconds on the list's clock; 0 for an index outside the list.
    double GetStartTime(int index) const;
    // An index outside the list is ignored.
    void SetStartTime(int index, double time);
    float GetFadeInTime() const { return m_fFadeInTime; }
    float GetFadeOutTime() const { return m_fFadeOutTime; }

    // Opacity of a message elapsed seconds after its start; 0 outside (0, duration).
    float Opacity(float elapsed, float duration, float alpha) const;

    COnScreenMessages();

private:
    struct CMessage
    {
        WString m_Text;
        double m_StartTime = 0.0;
        float m_fDuration = 0.0f;
        float m_fX = 0.0f;
        float m_fY = 0.0f;
        float m_Colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float m_fScale = 1.0f;
    };

    // The clock runs as long as the process: double, so that a wallpaper up
    // for weeks still shows and expires its messages.
    double Now();

    float m_fFadeInTime = 0.25f;
    float m_fFadeOutTime = 0.25f;
    float m_fTextOffsetX = 0.8f;
    float m_fTextOffsetY = 0.9f;
    CElapsedTimer m_Clock;
    std::vector<CMessage> m_Messages;
};
