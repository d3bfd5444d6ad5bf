#pragma once
// SDL 2.26 wakes its own wait for events (SDL_WaitEventTimeout) with a message that it
// sends to the game window from a second X connection, also when the event that ends the
// wait is the window's close. That message can reach the X server after the window is
// gone; the server then answers with a BadWindow error, which Xlib's default handler
// reports on standard error and answers with exit(1) when SDL closes that connection
// during SDL_Quit: a player's close would end the game with a failure.
namespace platform {

// While alive, X errors of exactly that kind (BadWindow for a SendEvent) are ignored;
// any other error goes to the handler that was installed before. Made before SDL's video
// subsystem starts and dropped after it has quit.
class StaleWakeupsIgnored {
 public:
  StaleWakeupsIgnored();
  ~StaleWakeupsIgnored();
  StaleWakeupsIgnored(const StaleWakeupsIgnored&) = delete;
  StaleWakeupsIgnored& operator=(const StaleWakeupsIgnored&) = delete;
};

}  // namespace platform
