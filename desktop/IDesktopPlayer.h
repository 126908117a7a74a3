#pragma once
// What the desktop services (media controls, notifications, the hand-over of files)
// ask of the player. The application implements it on top of its controller, so a
// media key runs exactly what the matching button runs.
//
// Threading: GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

enum class TDesktopStatus { Stopped, Playing, Paused };

// The song the player has open, as the desktop shows it.
struct TDesktopTrack {
    int32_t ID = 0;         // library row; 0 when nothing is open
    std::string Title;      // UTF-8
    std::string Artist;     // UTF-8
    std::string Album;      // UTF-8
    std::string NativePath; // the file on disk, UTF-8
    std::string CoverPath;  // a picture file of the album, UTF-8; empty when none is known
    int64_t LengthMs = 0;
};

class IDesktopPlayer {
  public:
    virtual ~IDesktopPlayer() = default;

    virtual void Raise() = 0;
    virtual void Quit() = 0;

    // The buttons.
    virtual void Play() = 0;      // from pause or stop; nothing while playing
    virtual void Pause() = 0;     // nothing unless playing
    virtual void PlayPause() = 0; // the Play button
    virtual void Stop() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    virtual void SetPositionMs(int64_t ms) = 0;
    virtual void SetRepeatOne(bool on) = 0;
    virtual void SetShuffle(bool on) = 0;
    virtual void SetVolume(int volume) = 0; // 0..255, as the volume slider

    virtual TDesktopStatus Status() const = 0;
    virtual bool RepeatOne() const = 0;
    virtual bool Shuffle() const = 0;
    virtual int Volume() const = 0;
    virtual int64_t PositionMs() const = 0;
    virtual TDesktopTrack Track() const = 0;
    virtual bool HasSongs() const = 0;
    // The main window is on screen (neither hidden nor minimised).
    virtual bool WindowShown() const = 0;

    // Adds files and folders (native paths, UTF-8) to the library and the play list
    // and plays the first of them.
    virtual void OpenPaths(const std::vector<std::string>& nativePaths) = 0;
};
