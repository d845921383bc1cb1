/*
 * Keeps a private xcb connection for global keys and pointer motion. A reader thread blocks on the
 * server's events, copies the few fields it needs and posts work to the Scheduler; there the
 * handler maps, keyed by ids from one shared counter, are walked. Posted work holds only a weak
 * pointer, so it does nothing once the object is gone. Key grabs are repeated for every Caps Lock
 * and Num Lock combination, so a shortcut still fires with either lock on. The destructor wakes
 * the reader by sending an event to its own window, then joins it before disconnecting.
 */
#include "Platform/X11/X11Connection.hpp"

#include <X11/keysym.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

namespace {

constexpr const char* logCategory = "Activation";

// Shared by every connection in the process: only the first failure reason is logged, and later
// failures stay silent.
std::atomic<bool> gUnavailableLogged{false};

void logUnavailableOnce(const std::string& why) {
    if (gUnavailableLogged.exchange(true)) return;
    Logger::shared().notice(logCategory,
                            "Global keys and the hot corner are unavailable: " + why + "; carrying on without them");
}

// xcb allocates replies with malloc, so they must be released with free; Reply ties that to scope.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Calls every handler of the map; one may remove others (or itself), so each
// is looked up again just before its turn.
template <typename Handlers, typename... Arguments>
void callEach(const Handlers& handlers, const Arguments&... arguments) {
    // The ids are taken before any call, so a handler added during this pass is not called in it.
    std::vector<typename Handlers::key_type> ids;
    for (const auto& entry : handlers) ids.push_back(entry.first);
    for (auto id : ids) {
        auto found = handlers.find(id);
        if (found == handlers.end()) continue;
        // Copied so the function stays alive even if it removes its own entry while running.
        auto handler = found->second;
        handler(arguments...);
    }
}

}  // namespace

std::shared_ptr<X11Connection> X11Connection::open(Scheduler& scheduler, const std::string& display) {
    std::string name = display;
    if (name.empty()) {
        const char* env = std::getenv("DISPLAY");
        const char* session = std::getenv("XDG_SESSION_TYPE");
        // Checked before DISPLAY, so a Wayland session that also exposes an X display still gets
        // nullptr.
        if (session && std::strcmp(session, "wayland") == 0) {
            logUnavailableOnce("a Wayland session does not let programs grab keys");
            return nullptr;
        }
        if (!env || !*env) {
            logUnavailableOnce(std::getenv("WAYLAND_DISPLAY") ? "a Wayland session does not let programs grab keys"
                                                               : "no X display");
            return nullptr;
        }
        name = env;
    }
    int screenNumber = 0;
    // xcb_connect can return a connection in an error state instead of null; both cases are
    // caught, and the errored object is still disconnected to free it.
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        logUnavailableOnce("cannot connect to X display " + name);
        return nullptr;
    }
    xcb_screen_t* screen = nullptr;
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks the screen list up to the number parsed from the display name (":0.1" gives 1); a
    // number past the end leaves screen null.
    for (int i = 0; roots.rem; ++i, xcb_screen_next(&roots)) {
        if (i == screenNumber) {
            screen = roots.data;
            break;
        }
    }
    if (!screen) {
        xcb_disconnect(connection);
        logUnavailableOnce("X display " + name + " has no screen " + std::to_string(screenNumber));
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it. The object is owned by a
    // shared_ptr before the reader starts, so weak_from_this in handle() works from the first
    // event.
    std::shared_ptr<X11Connection> result(new X11Connection(scheduler, connection, screen));
    // A raw pointer is enough because the destructor joins this thread before any member goes
    // away; capturing a shared_ptr would keep the object alive forever.
    result->reader_ = std::thread([raw = result.get()] { raw->readEvents(); });
    return result;
}

X11Connection::X11Connection(Scheduler& scheduler, xcb_connection_t* connection, xcb_screen_t* screen)
    : scheduler_(scheduler), connection_(connection), root_(screen->root) {
    symbols_ = xcb_key_symbols_alloc(connection_);

    // Which modifier bit Num Lock sets on this keyboard.
    auto numLockKeys = keycodesFor(XK_Num_Lock);
    // The mapping has eight rows (Shift, Lock, Control, Mod1 to Mod5), each keycodes_per_modifier
    // wide. A row holding a Num Lock keycode adds its bit; Num Lock on Mod2 adds 0x10 to the Caps
    // Lock bit the field starts with.
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (mapping) {
        const int perModifier = mapping->keycodes_per_modifier;
        const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int k = 0; k < perModifier; ++k)
                for (xcb_keycode_t numLock : numLockKeys)
                    if (keys[modifier * perModifier + k] == numLock)
                        lockModifiers_ |= static_cast<std::uint16_t>(1u << modifier);
    }

    // Raw motion needs XInput 2. inputOpcode_ stays 0 without it, which turns selectRawMotion into
    // a no-op and makes hasRawMotion false.
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection_, &xcb_input_id);
    if (input && input->present) {
        Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
            connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr));
        if (version && version->major_version >= 2) inputOpcode_ = input->major_opcode;
    }

    // An input-only 1×1 window whose only use is to receive the wake event sent by the destructor.
    wakeWindow_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, wakeWindow_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection_);
}

X11Connection::~X11Connection() {
    // Set before the wake event is sent, so the reader sees it as soon as xcb_wait_for_event
    // returns.
    stopping_ = true;
    if (reader_.joinable()) {
        // Wake the reader with an event of our own.
        xcb_client_message_event_t wake{};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = wakeWindow_;
        wake.type = XCB_ATOM_NONE;
        // With an empty event mask, the server delivers the event to the client that created the
        // window, which is this connection.
        xcb_send_event(connection_, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
        xcb_flush(connection_);
        // Joined before xcb_disconnect, so the reader never waits on a freed connection.
        reader_.join();
    }
    if (symbols_) xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
}

std::vector<xcb_keycode_t> X11Connection::keycodesFor(std::uint32_t keysym) {
    std::vector<xcb_keycode_t> result;
    // The reader thread refreshes the symbol table on mapping changes, so lookups share its mutex.
    std::lock_guard guard(symbolsMutex_);
    if (!symbols_) return result;
    Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols_, keysym));
    // Several keycodes can produce one keysym; the list xcb returns ends with XCB_NO_SYMBOL.
    for (xcb_keycode_t* code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code) result.push_back(*code);
    return result;
}

int X11Connection::grabKey(std::uint32_t keysym, std::uint16_t modifiers, std::vector<xcb_keycode_t>& grabbed) {
    grabbed.clear();
    if (xcb_connection_has_error(connection_)) return connectionLost;
    auto keycodes = keycodesFor(keysym);
    if (keycodes.empty()) return keysymMissing;
    // With Num Lock on 0x10 and Mod4 (0x40) requested, every keycode is grabbed with 0x40, 0x42,
    // 0x50 and 0x52. With Num Lock unmapped, only two variants remain.
    std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
    const std::uint16_t numLock = lockModifiers_ & static_cast<std::uint16_t>(~XCB_MOD_MASK_LOCK);
    if (numLock) {
        variants.push_back(numLock);
        variants.push_back(numLock | XCB_MOD_MASK_LOCK);
    }
    // All grabs are sent before any is checked, so they travel together and errors come back
    // through xcb_request_check rather than as events.
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : keycodes)
        for (std::uint16_t variant : variants)
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, modifiers | variant, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    int status = 0;
    for (auto cookie : cookies) {
        Reply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
        // Only the first refusal's code is reported; the rest are still checked so their replies
        // are freed.
        if (error && status == 0) status = error->error_code;
    }
    // A broken connection checks every request as fine.
    if (status == 0 && xcb_connection_has_error(connection_)) status = connectionLost;
    if (status != 0) {
        // Some variants may already have succeeded, so all of them are released, leaving nothing
        // grabbed.
        ungrabKey(keycodes, modifiers);
        return status;
    }
    grabbed = std::move(keycodes);
    return 0;
}

void X11Connection::ungrabKey(const std::vector<xcb_keycode_t>& keycodes, std::uint16_t modifiers) {
    const std::uint16_t numLock = lockModifiers_ & static_cast<std::uint16_t>(~XCB_MOD_MASK_LOCK);
    // Always four variants; when Num Lock is unmapped, the last two repeat the first two.
    for (xcb_keycode_t keycode : keycodes)
        for (std::uint16_t variant : {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_LOCK}, numLock,
                                      static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK)})
            xcb_ungrab_key(connection_, keycode, root_, modifiers | variant);
    // Ungrabs are unchecked requests, so a flush is what sends them.
    xcb_flush(connection_);
}

X11Connection::HandlerID X11Connection::addKeyHandler(KeyHandler handler) {
    // The id counter is shared by all three maps, so removeHandler can erase from each without
    // knowing the kind.
    keyHandlers_[nextHandler_] = std::move(handler);
    return nextHandler_++;
}

X11Connection::HandlerID X11Connection::addMotionHandler(std::function<void()> handler) {
    // The first motion handler turns the server selection on; removeHandler turns it off when the
    // last one goes.
    if (motionHandlers_.empty()) selectRawMotion(true);
    motionHandlers_[nextHandler_] = std::move(handler);
    return nextHandler_++;
}

X11Connection::HandlerID X11Connection::addMappingHandler(std::function<void()> handler) {
    mappingHandlers_[nextHandler_] = std::move(handler);
    return nextHandler_++;
}

void X11Connection::removeHandler(HandlerID id) {
    keyHandlers_.erase(id);
    mappingHandlers_.erase(id);
    if (motionHandlers_.erase(id) && motionHandlers_.empty()) selectRawMotion(false);
}

void X11Connection::selectRawMotion(bool on) {
    if (!inputOpcode_) return;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_MOTION} : 0u};
    xcb_input_xi_select_events(connection_, root_, 1, &selection.head);
    xcb_flush(connection_);
}

std::optional<std::pair<int, int>> X11Connection::pointerPosition() const {
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    if (!reply) return std::nullopt;
    return std::make_pair(static_cast<int>(reply->root_x), static_cast<int>(reply->root_y));
}

void X11Connection::readEvents() {
    while (!stopping_) {
        // Blocks until an event arrives; null means the connection broke.
        Reply<xcb_generic_event_t> event(xcb_wait_for_event(connection_));
        if (!event) {
            if (!stopping_)
                Logger::shared().error(logCategory,
                                       "Lost the connection to the X display: global keys and the hot corner stop");
            break;
        }
        // The destructor's wake event, or anything after stopping_ was set, ends the loop without
        // being handled.
        if (stopping_) break;
        // The top bit marks events sent with SendEvent; it is masked off so the type compares.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_RELEASE) {
            // A release followed at once by a press of the same key at the same
            // time is the server's key repeat: neither counts.
            auto* release = reinterpret_cast<xcb_key_release_event_t*>(event.get());
            // Only takes an event that is already queued, so a lone release is not delayed.
            Reply<xcb_generic_event_t> next(xcb_poll_for_event(connection_));
            if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS) {
                auto* press = reinterpret_cast<xcb_key_press_event_t*>(next.get());
                if (press->detail == release->detail && press->time == release->time) continue;
            }
            handle(event.get());
            // A following event that is not the matching press is still handled, after the
            // release, keeping server order.
            if (next) handle(next.get());
            continue;
        }
        handle(event.get());
    }
}

void X11Connection::handle(xcb_generic_event_t* event) {
    // Runs on the reader thread. Only plain values and a weak pointer go into the posted work, so
    // nothing touches the handler maps off the main thread.
    std::weak_ptr<X11Connection> weak = weak_from_this();
    switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            const bool pressed = (event->response_type & 0x7f) == XCB_KEY_PRESS;
            scheduler_.post([weak, pressed, keycode = key->detail, state = key->state] {
                if (auto self = weak.lock()) self->dispatchKey(pressed, keycode, state);
            });
            break;
        }
        case XCB_GE_GENERIC: {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (inputOpcode_ && generic->extension == inputOpcode_ && generic->event_type == XCB_INPUT_RAW_MOTION &&
                !motionPending_.exchange(true)) {
                scheduler_.post([weak] {
                    if (auto self = weak.lock()) self->dispatchMotion();
                });
            }
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            {
                std::lock_guard guard(symbolsMutex_);
                // Refreshed here, on the reader thread, so keycodesFor on the main thread sees the
                // new mapping before the handlers run.
                if (symbols_) xcb_refresh_keyboard_mapping(symbols_, notify);
            }
            // Pointer button remaps do not affect keys, so mapping handlers are not told.
            if (notify->request != XCB_MAPPING_POINTER)
                scheduler_.post([weak] {
                    if (auto self = weak.lock()) self->dispatchMapping();
                });
            break;
        }
        default: break;
    }
}

void X11Connection::dispatchKey(bool pressed, xcb_keycode_t keycode, std::uint16_t state) {
    callEach(keyHandlers_, pressed, keycode, state);
}

void X11Connection::dispatchMapping() { callEach(mappingHandlers_); }

void X11Connection::dispatchMotion() {
    // Cleared before the handlers run, so motion arriving while they run queues another dispatch.
    motionPending_ = false;
    callEach(motionHandlers_);
}

}  // namespace tilio
