#pragma once
// The one wrapper around SDL2: opens the audio device at 44 100 Hz stereo float and pulls
// samples through a render function on SDL's audio thread. When no device can be opened
// it falls back to SDL's dummy driver (real-time pace, no sound) and says so in Warning().
#include <functional>
#include <string>

namespace engine {

class TSDLOutput {
  public:
    // Called on SDL's audio thread: fill `frames` interleaved stereo frames.
    using TRender = std::function<void(float* out, int frames)>;

    TSDLOutput() = default;
    ~TSDLOutput();
    TSDLOutput(const TSDLOutput&) = delete;
    TSDLOutput& operator=(const TSDLOutput&) = delete;

    // Opens and starts the device; false with the reason in `error` when even the dummy fails.
    bool Open(int rate, TRender render, std::string& error);
    // Stops the device; no render call runs after it returns.
    void Close();
    bool IsOpen() const { return FDevice != 0; }
    const std::string& DriverName() const { return FDriver; }
    // Why the last Open fell back to the dummy driver; empty when it did not.
    const std::string& Warning() const { return FWarning; }

  private:
    static void Callback(void* user, unsigned char* stream, int len);
    bool OpenDevice(int rate, std::string& error);

    unsigned FDevice = 0;
    bool FSubsystem = false;
    std::string FDriver;
    std::string FWarning;
    TRender FRender;
};

} // namespace engine
