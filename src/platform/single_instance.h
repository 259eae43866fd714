#pragma once
// One running instance per user: a later launch hands its working folder and
// arguments to the running one and exits. A hand-off is one message
// (hand_off_message.h), read only from processes of the same user.
//
// Linux: the first instance holds an exclusive lock on "<identifier>.lock"
// and listens on the Unix-domain socket "<identifier>.sock", both in
// $XDG_RUNTIME_DIR (or, without one, in a private folder of mode 0700 under
// /tmp); it answers one byte once it has handled a hand-off.
//
// Windows: the first instance owns the mutex "Local\\<identifier>-sim" (the
// namespace of the user's session) and keeps a message-only window of class
// "<identifier>-sic" titled "<identifier>-siw", to which a later launch sends
// the message as WM_COPYDATA with the data tag 1542; the first instance
// answers TRUE once it has queued it. Both are made and served on the thread
// that runs the main loop.

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include "platform/linux/file_descriptor.h"
#endif

namespace pagora {

// Called on the thread of the main loop.
using HandOffReceiver = std::function<void(std::string working_folder, std::vector<std::string> arguments)>;

#ifndef _WIN32
// The folder of the lock and the socket: $XDG_RUNTIME_DIR when it is a
// folder of this user's that no one else may enter, otherwise
// /tmp/<identifier>-<uid>, made with mode 0700 and checked the same way.
// Nothing when neither will do.
std::optional<std::filesystem::path> single_instance_folder(std::string_view identifier);

#endif

class SingleInstance {
public:
#ifndef _WIN32
    struct Options {
        // The user whose processes may hand over; others are closed unread.
        uid_t accepted_user;
        // A hand-off that has not arrived whole by then is dropped.
        std::chrono::milliseconds read_timeout{10000};
    };
#endif

    // Takes the lock and starts listening on the main loop: this process is
    // the first instance. Nothing when another process holds the lock (or no
    // private folder exists: then no process can be first).
    static std::unique_ptr<SingleInstance> acquire(std::string_view identifier, HandOffReceiver on_hand_off);
#ifndef _WIN32
    static std::unique_ptr<SingleInstance> acquire(std::string_view identifier, HandOffReceiver on_hand_off,
                                                   Options options);
#endif

    // Like acquire, but while another process holds the lock without
    // listening (it is closing), waits for it at most `wait`.
    static std::unique_ptr<SingleInstance> acquire_when_free(std::string_view identifier, HandOffReceiver on_hand_off,
                                                             std::chrono::milliseconds wait);

    // Takes no more hand-offs but keeps the lock: a later launch then waits
    // for this process to end (acquire_when_free) instead of handing its
    // files to a window that is closing.
    void stop_listening();

    // Stops listening and releases the lock.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
#ifdef _WIN32
    struct Native;
    explicit SingleInstance(std::unique_ptr<Native> native);
    std::unique_ptr<Native> m_native;
#else
    struct Connection;
    SingleInstance(FileDescriptor lock, FileDescriptor listener, std::filesystem::path socket_path,
                   HandOffReceiver receiver, Options options);
    void accept_waiting();
    void read_from(int fd);
    void close_connection(int fd);

    FileDescriptor m_lock;
    FileDescriptor m_listener;
    std::filesystem::path m_socket_path;
    HandOffReceiver m_receiver;
    Options m_options;
    unsigned m_listen_watch = 0;
    std::map<int, std::unique_ptr<Connection>> m_connections;
#endif
};

enum class ForwardOutcome {
    // The running instance took the hand-off.
    taken,
    // A running instance was found but did not answer in time (or refused):
    // the hand-off is abandoned; the caller still exits as a later launch.
    unanswered,
    // Nothing is listening: the caller starts as an independent instance.
    no_first_instance,
    // The running instance ended the connection without taking the hand-off:
    // it began to close meanwhile. The caller waits for it to end
    // (acquire_when_free) and then starts with the files itself.
    closed_unanswered,
};

// Sends the working folder and the arguments to the running instance and
// waits for its answer at most `timeout`. Arguments that are not valid UTF-8
// are skipped with a line on standard error; the first (the program's own
// path, which the receiver drops) is sent in its lossy form to keep its place.
// Any thread; blocks.
ForwardOutcome forward_to_first_instance(std::string_view identifier, const std::string& working_folder,
                                         const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace pagora
