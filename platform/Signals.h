#pragma once
// The signals by which a session or a user ends a program (SIGTERM, SIGINT, SIGHUP),
// turned into bytes on a pipe, so that the event loop can close the program as its close
// button does instead of the process dying with its settings unsaved.
namespace plat {

// Installs the handlers (once) and returns the pipe's read end, non-blocking; each byte
// read is the number of a signal received. -1 when the pipe could not be made.
int QuitSignalPipe();
// Empties the pipe; the last signal received since the last call, or 0.
int TakeQuitSignal();

} // namespace plat
