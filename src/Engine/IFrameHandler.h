// Something that wants a call every frame, after the clock has stepped; the tag
// is the one it was registered with.
#pragma once

class IFrameHandler
{
public:
    virtual void OnFrame(int tag) = 0;

protected:
    ~IFrameHandler() = default;
};
