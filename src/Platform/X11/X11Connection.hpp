#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tilio {

class Scheduler;

// The program's own connection to the X server for global input: passive key
// grabs on the root window, raw pointer motion and the pointer position.
// A reader thread waits for events and hands them to the main queue, where
// the handlers run; a handler removed on the main thread never runs again.
// Requests are made from the main thread.
class X11Connection : public std::enable_shared_from_this<X11Connection> {
public:
    using HandlerID = std::uint64_t;
    // `state` is the X11 modifier state at the event.
    using KeyHandler = std::function<void(bool pressed, xcb_keycode_t keycode, std::uint16_t state)>;

    static constexpr int keysymMissing = -1;
    static constexpr int connectionLost = -2;

    // nullptr, with one line in the log, when there is no X display to grab
    // keys on (none set, unreachable, or a Wayland session). `display` empty
    // uses $DISPLAY.
    static std::shared_ptr<X11Connection> open(Scheduler& scheduler, const std::string& display = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    Scheduler& scheduler() const { return scheduler_; }

    // Grabs every key that produces `keysym` with exactly `modifiers`, in
    // each combination of Caps Lock and Num Lock. Returns 0, the X error code
    // of a refused grab (10: another client holds the key), keysymMissing or
    // connectionLost.
    // Nothing stays grabbed on failure.
    int grabKey(std::uint32_t keysym, std::uint16_t modifiers, std::vector<xcb_keycode_t>& grabbed);
    void ungrabKey(const std::vector<xcb_keycode_t>& keycodes, std::uint16_t modifiers);
    // Caps Lock and Num Lock, which never take part in matching.
    std::uint16_t lockModifiers() const { return lockModifiers_; }

    HandlerID addKeyHandler(KeyHandler handler);
    // Raw pointer motion anywhere; selected on the server only while a handler exists.
    HandlerID addMotionHandler(std::function<void()> handler);
    // Runs on the main queue after the server's keyboard mapping changed.
    HandlerID addMappingHandler(std::function<void()> handler);
    void removeHandler(HandlerID id);
    bool hasRawMotion() const { return inputOpcode_ != 0; }

    // Pointer position in root-window pixels; nullopt once the connection is lost.
    std::optional<std::pair<int, int>> pointerPosition() const;

private:
    X11Connection(Scheduler& scheduler, xcb_connection_t* connection, xcb_screen_t* screen);
    void readEvents();
    void handle(xcb_generic_event_t* event);
    void dispatchKey(bool pressed, xcb_keycode_t keycode, std::uint16_t state);
    void dispatchMotion();
    void dispatchMapping();
    void selectRawMotion(bool on);
    std::vector<xcb_keycode_t> keycodesFor(std::uint32_t keysym);

    Scheduler& scheduler_;
    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_window_t wakeWindow_ = 0;
    std::uint8_t inputOpcode_ = 0;
    std::uint16_t lockModifiers_ = XCB_MOD_MASK_LOCK;

    std::mutex symbolsMutex_;
    xcb_key_symbols_t* symbols_ = nullptr;

    // Main thread only.
    std::map<HandlerID, KeyHandler> keyHandlers_;
    std::map<HandlerID, std::function<void()>> motionHandlers_;
    std::map<HandlerID, std::function<void()>> mappingHandlers_;
    HandlerID nextHandler_ = 1;

    std::atomic<bool> motionPending_{false};
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace tilio
