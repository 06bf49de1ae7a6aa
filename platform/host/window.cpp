// The SDL2 window: picture, keyboard and controllers, rumble, reset key.
#include "platform/host/window.h"

#include "platform/host/host.h"
#include "platform/pad/pad_host.h"
#include "platform/sdl/sdl_library.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

// SDL, which `window_open` has loaded before the window's thread starts.
const SdlLibrary& window_sdl() {
    return *sdl_library(nullptr);
}

constexpr int kStickFull = 100; // raw stick value of a key press; the game's clamp limits it further

// State shared by the window's thread, the presenter and whoever opens or closes the window. The
// mutex guards the flags, the error text and the waiting frame; the SDL objects are locals of
// `window_thread`, so no other thread can reach them.
struct Window {
    std::mutex mutex;
    std::condition_variable ready;
    std::thread thread;
    std::thread::id threadId;
    // Set once the thread has reported success and cleared by the first `window_close`, so a
    // second close returns early.
    bool running = false;
    bool quit = false;
    int initState = 0; // 0 pending, 1 open, -1 failed
    std::string initError;
    // True while `frame` holds a picture the window has not taken yet. A newer picture overwrites
    // it, so a slow window skips pictures instead of queueing them.
    bool haveFrame = false;
    RgbFrame frame; // the newest picture from the presenter
};

Window& window() {
    // Allocated and never freed, so a detached window thread can still use the mutex while static
    // objects are destroyed at exit.
    static Window* w = new Window;
    return *w;
}

// An open controller; its index in the vector is its port. `id` is the instance id, which is what
// removal events carry.
struct Controller {
    SDL_GameController* handle;
    SDL_JoystickID id;
    Uint16 strength; // the rumble last sent
    Uint32 lastRumble;
};
// Must stay shorter than the hold time below, or a steady rumble would have gaps.
constexpr Uint32 kRumbleRefreshMs = 50;
constexpr Uint32 kRumbleHoldMs = 150; // how long a sent strength lasts unless sent again

// Scales SDL's -32768..32767 to a signed byte: 32767 / 256 gives 127 and -32768 / 256 gives -128.
// Inverting with -value - 1 maps -128 to 127, where plain negation would give 128 and leave the
// range; it also turns 0 into -1.
s8 axis_to_stick(Sint16 v, bool invert) {
    int value = int(v) / 256; // -128..127
    if (invert) value = -value - 1;
    if (value < -128) value = -128;
    if (value > 127) value = 127;
    return s8(value);
}

// SDL triggers run from 0 to 32767. Full travel gives 255, 16384 gives 127, and negative readings
// count as released.
u8 axis_to_trigger(Sint16 v) {
    return u8(v <= 0 ? 0 : int(v) * 255 / 32767);
}

PADStatus controller_status(SDL_GameController* c) {
    PADStatus s{};
    auto button = [&](SDL_GameControllerButton b) { return window_sdl().SDL_GameControllerGetButton(c, b) != 0; };
    struct Map {
        SDL_GameControllerButton from;
        u16 to;
    };
    static const Map kMap[] = {
        {SDL_CONTROLLER_BUTTON_A, PAD_BUTTON_A},
        {SDL_CONTROLLER_BUTTON_B, PAD_BUTTON_B},
        {SDL_CONTROLLER_BUTTON_X, PAD_BUTTON_X},
        {SDL_CONTROLLER_BUTTON_Y, PAD_BUTTON_Y},
        {SDL_CONTROLLER_BUTTON_START, PAD_BUTTON_START},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_TRIGGER_Z},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_BUTTON_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_BUTTON_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_BUTTON_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_BUTTON_RIGHT},
    };
    for (const Map& m : kMap)
        if (button(m.from)) s.button |= m.to;
    s.stickX = axis_to_stick(window_sdl().SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX), false);
    // SDL's vertical axes grow downwards while the pad's grow upwards, hence the inversion here
    // and for the C-stick.
    s.stickY = axis_to_stick(window_sdl().SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY), true);
    s.substickX = axis_to_stick(window_sdl().SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX), false);
    s.substickY = axis_to_stick(window_sdl().SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY), true);
    s.triggerLeft = axis_to_trigger(window_sdl().SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    s.triggerRight = axis_to_trigger(window_sdl().SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // Reached from a raw axis value of 29684, which scales to 231, about nine tenths of the
    // travel.
    if (s.triggerLeft > 230) s.button |= PAD_TRIGGER_L; // the digital click at the end of the travel
    if (s.triggerRight > 230) s.button |= PAD_TRIGGER_R;
    return s;
}

// Keyboard for port 0: WASD main stick, arrows C-stick, J/K/L/I = A/B/X/Y, Q/E = L/R, Z = Z,
// Return = START, T/F/G/H = D-pad.
PADStatus keyboard_status() {
    // SDL owns this array and updates it as events are pumped, so the pads are fed after the event
    // loop. Scancodes name physical key positions, so the layout of the keyboard does not move the
    // controls.
    const Uint8* k = window_sdl().SDL_GetKeyboardState(nullptr);
    PADStatus s{};
    auto axis = [&](SDL_Scancode negative, SDL_Scancode positive) {
        // Opposite keys cancel: D alone gives 100, A alone -100, both together 0.
        return s8((k[positive] ? kStickFull : 0) - (k[negative] ? kStickFull : 0));
    };
    s.stickX = axis(SDL_SCANCODE_A, SDL_SCANCODE_D);
    s.stickY = axis(SDL_SCANCODE_S, SDL_SCANCODE_W);
    s.substickX = axis(SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT);
    s.substickY = axis(SDL_SCANCODE_DOWN, SDL_SCANCODE_UP);
    struct Map {
        SDL_Scancode from;
        u16 to;
    };
    static const Map kMap[] = {
        {SDL_SCANCODE_J, PAD_BUTTON_A},    {SDL_SCANCODE_K, PAD_BUTTON_B},
        {SDL_SCANCODE_L, PAD_BUTTON_X},    {SDL_SCANCODE_I, PAD_BUTTON_Y},
        {SDL_SCANCODE_Z, PAD_TRIGGER_Z},   {SDL_SCANCODE_RETURN, PAD_BUTTON_START},
        {SDL_SCANCODE_T, PAD_BUTTON_UP},   {SDL_SCANCODE_G, PAD_BUTTON_DOWN},
        {SDL_SCANCODE_F, PAD_BUTTON_LEFT}, {SDL_SCANCODE_H, PAD_BUTTON_RIGHT},
        {SDL_SCANCODE_Q, PAD_TRIGGER_L},   {SDL_SCANCODE_E, PAD_TRIGGER_R},
    };
    for (const Map& m : kMap)
        if (k[m.from]) s.button |= m.to;
    // Q and E press the digital button through the table and also pull the analogue trigger fully.
    if (k[SDL_SCANCODE_Q]) s.triggerLeft = 255;
    if (k[SDL_SCANCODE_E]) s.triggerRight = 255;
    return s;
}

// Combines keyboard and controller for port 0. Buttons add up, but a stick comes whole from the
// keyboard as soon as one of its axes is deflected: W held against a controller stick at (50, 20)
// gives (0, 100), not a mix. With A and D both held the keyboard reads 0 and the controller's
// stick applies.
PADStatus merge(const PADStatus& keys, const PADStatus& pad) {
    PADStatus s = pad;
    s.button |= keys.button;
    if (keys.stickX || keys.stickY) {
        s.stickX = keys.stickX;
        s.stickY = keys.stickY;
    }
    if (keys.substickX || keys.substickY) {
        s.substickX = keys.substickX;
        s.substickY = keys.substickY;
    }
    if (keys.triggerLeft) s.triggerLeft = keys.triggerLeft;
    if (keys.triggerRight) s.triggerRight = keys.triggerRight;
    return s;
}

// Runs once per pass of the window loop and reports each port, including empty ones, which get a
// zeroed status so that a removed controller leaves no held buttons behind.
void feed_pads(std::vector<Controller>& controllers) {
    PADStatus keys = keyboard_status();
    for (s32 port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
        bool hasPad = size_t(port) < controllers.size();
        PADStatus pad = hasPad ? controller_status(controllers[size_t(port)].handle) : PADStatus{};
        // Port 0 counts as connected even without a controller, because the keyboard feeds it.
        if (port == 0)
            pad_set_live(0, true, merge(keys, pad));
        else
            pad_set_live(port, hasPad, pad);
    }
    // Rumble at the motor's recent on-share, sent again while it lasts so that a stalled window
    // lets it run out; a stopped motor is silenced at once.
    Uint32 now = window_sdl().SDL_GetTicks();
    // Controllers beyond the last port stay open but get neither input nor rumble until a removal
    // moves them down the list.
    for (size_t i = 0; i < controllers.size() && i < size_t(PAD_MAX_CONTROLLERS); ++i) {
        Controller& c = controllers[i];
        const Uint16 strength = Uint16(pad_motor_duty(s32(i)) * 65535.0f);
        // A changed strength goes out at once, an unchanged one only when the refresh is due, and
        // an unchanged zero not at all. The unsigned subtraction survives the tick counter
        // wrapping: now = 10 and last = 0xFFFFFFF0 gives 26 ms.
        if (strength != c.strength || (strength && now - c.lastRumble >= kRumbleRefreshMs)) {
            window_sdl().SDL_GameControllerRumble(c.handle, strength, strength, strength ? kRumbleHoldMs : 0);
            c.strength = strength;
            c.lastRumble = now;
        }
    }
}

// Body of the window's thread. It reports the outcome of the setup through `initState`, then
// loops: check for quit, drain events, feed the pads, draw at most one new picture. SDL expects
// video setup and event pumping on the same thread, so startup and shutdown happen here too.
void window_thread() {
    Window& w = window();
    // Must come before SDL_Init, which would otherwise install SDL's own SIGINT and SIGTERM
    // handlers and turn those signals into quit events.
    window_sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    bool ok = window_sdl().SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) == 0;
    SDL_Window* sdlWindow = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (ok) {
        sdlWindow = window_sdl().SDL_CreateWindow("shooter", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                     SDL_WINDOW_RESIZABLE);
        if (sdlWindow) renderer = window_sdl().SDL_CreateRenderer(sdlWindow, -1, 0);
        ok = sdlWindow && renderer;
    }
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        // Wakes `window_open`, which waits for a non-zero state. The error text is taken before
        // the cleanup below, since further SDL calls may replace it.
        w.initState = ok ? 1 : -1;
        if (!ok) w.initError = window_sdl().SDL_GetError();
        w.ready.notify_all();
    }
    // Setup may have stopped halfway, for example with a window but no renderer, so each object is
    // checked before it is destroyed.
    if (!ok) {
        if (renderer) window_sdl().SDL_DestroyRenderer(renderer);
        if (sdlWindow) window_sdl().SDL_DestroyWindow(sdlWindow);
        window_sdl().SDL_Quit();
        return;
    }

    SDL_Texture* texture = nullptr;
    u32 textureWidth = 0, textureHeight = 0;
    u32 displayWidth = 640, displayHeight = 480;
    std::vector<Controller> controllers;
    RgbFrame frame;
    bool resetHeld = false;

    for (;;) {
        {
            // The lock covers only the flag, so the presenter and a closing thread never wait for
            // event handling or drawing.
            std::lock_guard<std::mutex> lock(w.mutex);
            if (w.quit) break;
        }
        SDL_Event e;
        bool closeRequested = false;
        // The 5 ms limit keeps an idle loop from spinning while the pads are still fed about 200
        // times a second. The inner loop then empties the queue, so a burst of events is not
        // spread over several passes.
        if (window_sdl().SDL_WaitEventTimeout(&e, 5)) {
            do {
                switch (e.type) {
                case SDL_QUIT:
                    closeRequested = true;
                    break;
                case SDL_CONTROLLERDEVICEADDED:
                    // In an added event `which` is a device index, but in a removed event it is an
                    // instance id, so the instance id is looked up and stored now.
                    if (SDL_GameController* c = window_sdl().SDL_GameControllerOpen(e.cdevice.which))
                        controllers.push_back(Controller{
                            c, window_sdl().SDL_JoystickInstanceID(window_sdl().SDL_GameControllerGetJoystick(c)), 0, 0});
                    break;
                case SDL_CONTROLLERDEVICEREMOVED:
                    for (size_t i = 0; i < controllers.size(); ++i)
                        if (controllers[i].id == e.cdevice.which) {
                            window_sdl().SDL_GameControllerClose(controllers[i].handle);
                            // Later controllers move down one port: with three connected, removing
                            // the one on port 1 puts the third on port 1.
                            controllers.erase(controllers.begin() + long(i));
                            break;
                        }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    if (e.key.keysym.scancode == SDL_SCANCODE_F12) {
                        bool down = e.type == SDL_KEYDOWN;
                        // Key repeat sends further key-down events; comparing with the held state
                        // passes on only real changes.
                        if (down != resetHeld) set_reset_button(down);
                        resetHeld = down;
                    }
                    break;
                default:
                    break;
                }
            } while (window_sdl().SDL_PollEvent(&e));
        }
        if (closeRequested) host_exit(0); // returns never; host_exit leaves this thread alone
        feed_pads(controllers);

        bool fresh = false;
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            if (w.haveFrame) {
                // Exchanging the frames lets the drawing below work on a local picture without the
                // lock; the old one stays in `w.frame` until the next `window_present` overwrites
                // it.
                std::swap(frame, w.frame);
                w.haveFrame = false;
                fresh = true;
            }
        }
        if (!fresh) continue;
        // The texture is rebuilt only when the picture's size changes. If creation fails the
        // pointer stays null, and the next picture tries again.
        if (!texture || textureWidth != frame.width || textureHeight != frame.height) {
            if (texture) window_sdl().SDL_DestroyTexture(texture);
            texture = window_sdl().SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                        int(frame.width), int(frame.height));
            textureWidth = frame.width;
            textureHeight = frame.height;
        }
        displayWidth = frame.displayWidth;
        displayHeight = frame.displayHeight;
        if (!texture) continue;
        window_sdl().SDL_UpdateTexture(texture, nullptr, frame.rgb.data(), int(frame.width * 3));
        int outW = 0, outH = 0;
        window_sdl().SDL_GetRendererOutputSize(renderer, &outW, &outH);
        // Fit the television's picture into the window, keeping its aspect ratio.
        SDL_Rect dst;
        // Compares the two aspect ratios by cross-multiplying in 64 bits, without rounding. A
        // 1280x720 window showing 640x480 has 614400 > 460800, so the height limits: the picture
        // becomes 960x720 at x = 160.
        if (u64(outW) * displayHeight <= u64(outH) * displayWidth) {
            dst.w = outW;
            dst.h = int(u64(outW) * displayHeight / displayWidth);
        } else {
            dst.h = outH;
            dst.w = int(u64(outH) * displayWidth / displayHeight);
        }
        dst.x = (outW - dst.w) / 2;
        dst.y = (outH - dst.h) / 2;
        // The clear blackens the whole output, so the bars around the picture keep nothing from
        // earlier frames.
        window_sdl().SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        window_sdl().SDL_RenderClear(renderer);
        window_sdl().SDL_RenderCopy(renderer, texture, nullptr, &dst);
        window_sdl().SDL_RenderPresent(renderer);
    }

    for (Controller& c : controllers)
        window_sdl().SDL_GameControllerClose(c.handle);
    // With the window gone no key-up for F12 can arrive, so a held reset button is released here.
    if (resetHeld) set_reset_button(false);
    if (texture) window_sdl().SDL_DestroyTexture(texture);
    window_sdl().SDL_DestroyRenderer(renderer);
    window_sdl().SDL_DestroyWindow(sdlWindow);
    window_sdl().SDL_Quit();
}

} // namespace

// Starts the thread and blocks until it reports success or failure. The lock is held from the
// `running` check on, and only the wait releases it, so the thread's report cannot be missed.
bool window_open(std::string* error) {
    Window& w = window();
    std::unique_lock<std::mutex> lock(w.mutex);
    if (w.running) return true;
    // Without SDL there is no window; the caller goes on headless with this message.
    std::string sdlError;
    if (!sdl_library(&sdlError)) {
        if (error) *error = sdlError;
        return false;
    }
    // The Window object outlives a close, so what an earlier run left behind is cleared before the
    // new thread starts.
    w.quit = false;
    w.initState = 0;
    w.haveFrame = false;
    w.thread = std::thread(window_thread);
    w.threadId = w.thread.get_id();
    w.ready.wait(lock, [&] { return w.initState != 0; });
    if (w.initState < 0) {
        if (error) *error = w.initError;
        lock.unlock();
        // The failed thread has cleaned up its own SDL objects. It must be joined, since assigning
        // to a still joinable std::thread on a later try would end the program.
        w.thread.join();
        return false;
    }
    w.running = true;
    return true;
}

// Both flags change under one lock, so of two callers only one goes on to the join. The lock is
// dropped before joining because the loop needs it to see `quit`.
void window_close() {
    Window& w = window();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.running) return;
        w.running = false;
        w.quit = true;
    }
    // A thread cannot join itself.
    if (std::this_thread::get_id() == w.threadId) {
        w.thread.detach(); // closing from the window's own thread: the program is ending
        return;
    }
    w.thread.join();
}

// Copies the picture and returns without waiting for it to be drawn.
void window_present(const RgbFrame& frame, void*) {
    Window& w = window();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.frame = frame;
    w.haveFrame = true;
}

} // namespace platform
