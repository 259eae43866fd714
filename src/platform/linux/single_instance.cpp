/*
 * Lets one process per identifier own the instance for a user: it holds an exclusive flock on a
 * lock file in a private folder and listens on a Unix socket beside it. A later launch calls
 * forward_to_first_instance, which connects, checks that the peer runs as the same user, sends the
 * encoded working folder and arguments, and waits for a one-byte answer until a deadline. The
 * owner accepts connections on the GLib main loop, only from its accepted user. It reads each
 * connection without blocking until decode_hand_off yields whole fields, passes them to the
 * receiver, answers, and closes. A timer closes any connection that is still open when its time
 * runs out.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <glib-unix.h>
#include <glib.h>

#include "platform/hand_off_message.h"

namespace pagora {

namespace {

// The owner sends this byte only after its receiver has returned, and the sender reports taken
// only when it reads exactly this byte.
constexpr char answer_byte = 'k';

// A folder of this user's, not a link, that no one else may enter.
bool is_private_folder(const std::filesystem::path& folder) {
    // lstat rather than stat, so a symbolic link to a folder fails S_ISDIR. The mask allows no
    // group or other bits at all: 0700 passes and 0750 fails.
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The terminating null must fit as well, hence >=; a path that is too long gives nullopt
    // rather than being cut short.
    if (text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

std::optional<uid_t> peer_user(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel reports the user of the process at the other end of a connected Unix socket; a
    // failed query gives nullopt, which callers treat as a stranger.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return credentials.uid;
}

std::filesystem::path lock_path(const std::filesystem::path& folder, std::string_view identifier) {
    return folder / (std::string(identifier) + ".lock");
}

std::filesystem::path socket_path(const std::filesystem::path& folder, std::string_view identifier) {
    return folder / (std::string(identifier) + ".sock");
}

// Milliseconds left until the deadline, at least 0.
int remaining(std::chrono::steady_clock::time_point deadline) {
    // Rounding up keeps a deadline 0.4 ms away at 1 ms rather than 0, so poll still waits; a
    // deadline that has passed gives a negative count, clamped to 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        // After EINTR the loop polls again with only the time still left. A readiness report also
        // covers error or hang-up conditions, which the caller finds on its next call.
        const int ready = ::poll(&entry, 1, remaining(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::optional<std::filesystem::path> single_instance_folder(std::string_view identifier) {
    // A runtime folder is used only when it is absolute and private; otherwise the fallback for
    // identifier x and effective user 1000 is /tmp/x-1000.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        if (is_private_folder(runtime)) return std::filesystem::path(runtime);
    }
    const std::filesystem::path fallback =
        std::filesystem::path("/tmp") / (std::string(identifier) + "-" + std::to_string(::geteuid()));
    // EEXIST is accepted because an earlier run may have made the folder; the private check then
    // refuses one that belongs to someone else, is open to others, or is a link.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!is_private_folder(fallback)) return std::nullopt;
    return fallback;
}

// One accepted hand-off being read, with its read and time-out sources.
struct SingleInstance::Connection {
    SingleInstance* owner;
    FileDescriptor fd;
    std::string bytes;
    unsigned read_watch = 0;
    unsigned timeout = 0;
};

std::unique_ptr<SingleInstance> SingleInstance::acquire(std::string_view identifier, HandOffReceiver on_hand_off) {
    return acquire(identifier, std::move(on_hand_off), Options{::geteuid()});
}

std::unique_ptr<SingleInstance> SingleInstance::acquire(std::string_view identifier, HandOffReceiver on_hand_off,
                                                        Options options) {
    const auto folder = single_instance_folder(identifier);
    if (!folder) return nullptr;
    // O_NOFOLLOW refuses a lock file that is a symbolic link. The file is created 0600 on first
    // use and is only ever locked, never removed here.
    FileDescriptor lock(::open(lock_path(*folder, identifier).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    // Because of LOCK_NB, a lock held by a running instance gives nullptr at once. The descriptor
    // closes as lock goes out of scope.
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
    // The lock is ours, so a socket file left there belongs to an instance
    // that has ended.
    const std::filesystem::path path = socket_path(*folder, identifier);
    ::unlink(path.c_str());
    FileDescriptor listener;
    // With a path too long for an address the listener stays invalid: this instance still holds
    // the lock but takes no hand-offs.
    if (const auto address = socket_address(path)) {
        listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (listener.valid() &&
            (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
             ::listen(listener.get(), 16) != 0)) {
            // Failing to bind or listen is not fatal; the instance keeps the lock without a
            // listener.
            std::fprintf(stderr, "Pagora: cannot listen for later launches: %s\n", std::strerror(errno));
            listener.reset();
        }
    }
    return std::unique_ptr<SingleInstance>(
        new SingleInstance(std::move(lock), std::move(listener), path, std::move(on_hand_off), options));
}

std::unique_ptr<SingleInstance> SingleInstance::acquire_when_free(std::string_view identifier,
                                                                  HandOffReceiver on_hand_off,
                                                                  std::chrono::milliseconds wait) {
    if (!single_instance_folder(identifier)) return nullptr;  // then no process can be first
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Each try opens and locks afresh. An flock is released when its holder's descriptor
        // closes, so a try made after the earlier instance has ended can succeed.
        if (auto acquired = acquire(identifier, on_hand_off)) return acquired;
        // The deadline is checked only after a try, so even a zero wait gets one attempt.
        if (remaining(deadline) == 0) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SingleInstance::SingleInstance(FileDescriptor lock, FileDescriptor listener, std::filesystem::path socket_path,
                               HandOffReceiver receiver, Options options)
    : m_lock(std::move(lock)),
      m_listener(std::move(listener)),
      m_socket_path(std::move(socket_path)),
      m_receiver(std::move(receiver)),
      m_options(options) {
    // An instance without a listener keeps only the lock and never accepts hand-offs.
    if (!m_listener.valid()) return;
    m_listen_watch = g_unix_fd_add(
        m_listener.get(), G_IO_IN,
        [](int, GIOCondition, gpointer self) -> gboolean {
            // The listener is non-blocking, so accept_waiting can drain every waiting connection
            // in one call.
            static_cast<SingleInstance*>(self)->accept_waiting();
            return G_SOURCE_CONTINUE;
        },
        this);
}

// The lock goes with its descriptor, after the listener.
SingleInstance::~SingleInstance() { stop_listening(); }

void SingleInstance::stop_listening() {
    while (!m_connections.empty()) close_connection(m_connections.begin()->first);
    if (m_listen_watch != 0) g_source_remove(m_listen_watch);
    m_listen_watch = 0;
    if (m_listener.valid()) {
        ::unlink(m_socket_path.c_str());
        m_listener.reset();
    }
}

void SingleInstance::accept_waiting() {
    for (;;) {
        // accept4 fails with EAGAIN once no connection is waiting; that error and any other except
        // EINTR end the call until the next readiness report.
        FileDescriptor accepted(::accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!accepted.valid()) {
            if (errno == EINTR) continue;
            return;
        }
        const int fd = accepted.get();
        const auto user = peer_user(fd);
        // Continuing destroys accepted, closing the descriptor, so another user's connection or an
        // unknown peer gets no answer.
        if (!user || *user != m_options.accepted_user) continue;  // closed unread
        auto connection = std::make_unique<Connection>(Connection{this, std::move(accepted), {}});
        Connection* raw = connection.get();
        // Both sources get the raw pointer. It stays valid because close_connection removes both
        // sources before erasing the connection that owns it.
        raw->read_watch = g_unix_fd_add(
            fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
            [](int, GIOCondition, gpointer data) -> gboolean {
                auto* c = static_cast<Connection*>(data);
                c->owner->read_from(c->fd.get());
                return G_SOURCE_CONTINUE;
            },
            raw);
        // The time-out counts from acceptance, not from the last byte received, so a sender still
        // writing when it fires is cut off.
        raw->timeout = g_timeout_add(
            static_cast<guint>(m_options.read_timeout.count()),
            [](gpointer data) -> gboolean {
                auto* c = static_cast<Connection*>(data);
                c->owner->close_connection(c->fd.get());
                return G_SOURCE_CONTINUE;  // already removed by close_connection
            },
            raw);
        // The descriptor number is a unique key while its connection owns it open.
        m_connections.emplace(fd, std::move(connection));
    }
}

void SingleInstance::read_from(int fd) {
    Connection& connection = *m_connections.at(fd);
    char chunk[65536];
    bool ended = false;
    // Reads until the socket has nothing more, then tries to decode everything gathered so far.
    // Only a message that is incomplete but well formed, on a stream still open, returns to wait
    // for more; every other path closes the connection.
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            connection.bytes.append(chunk, static_cast<std::size_t>(got));
            // The size check comes after appending, so up to one chunk past kMaxHandOffBytes is
            // held before the connection is dropped undecoded.
            if (connection.bytes.size() > kMaxHandOffBytes) break;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // A sender may close its side right after the message: what arrived
        // before the end of the stream still counts.
        ended = got == 0;
        // A read error other than would-block drops the connection; would-block and end of stream
        // go on to decoding.
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        bool malformed = false;
        auto fields = decode_hand_off(connection.bytes, malformed);
        if (malformed) break;
        if (!fields) {
            if (ended) break;  // it can never be whole
            return;            // wait for the rest
        }
        // The first decoded field goes to the receiver as the working folder, and the rest as the
        // arguments.
        std::string working_folder = std::move((*fields)[0]);
        fields->erase(fields->begin());
        m_receiver(std::move(working_folder), std::move(*fields));
        ::send(fd, &answer_byte, 1, MSG_NOSIGNAL);
        break;
    }
    close_connection(fd);
}

void SingleInstance::close_connection(int fd) {
    auto found = m_connections.find(fd);
    // An unknown descriptor is ignored, so a second close, or a close after stop_listening, does
    // nothing.
    if (found == m_connections.end()) return;
    g_source_remove(found->second->read_watch);
    g_source_remove(found->second->timeout);
    m_connections.erase(found);  // and with it the descriptor
}

ForwardOutcome forward_to_first_instance(std::string_view identifier, const std::string& working_folder,
                                         const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds timeout) {
    // One deadline covers connecting, sending and waiting for the answer together.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto folder = single_instance_folder(identifier);
    if (!folder) return ForwardOutcome::no_first_instance;
    const auto address = socket_address(socket_path(*folder, identifier));
    if (!address) return ForwardOutcome::no_first_instance;

    const std::vector<std::string> sent = hand_off_arguments(arguments);

    const FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!connection.valid()) return ForwardOutcome::no_first_instance;
    const int fd = connection.get();
    // A full backlog answers EAGAIN at once; keep trying until the deadline.
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        if (errno == EINTR) continue;
        // Any other connect error, such as a missing socket file or no listener, means there is no
        // first instance to hand to.
        if (errno != EAGAIN) return ForwardOutcome::no_first_instance;
        if (remaining(deadline) == 0) return ForwardOutcome::unanswered;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Only hand paths to a process of our own user.
    if (peer_user(fd) != ::geteuid()) return ForwardOutcome::no_first_instance;

    // The connection ended by the running instance before it answered: it
    // stopped listening (it is closing) or ended with the hand-off unread.
    const auto ended_by_peer = [](int error) { return error == EPIPE || error == ECONNRESET; };
    const std::string message = encode_hand_off(working_folder, sent);
    std::size_t at = 0;
    // A non-blocking send may take only part of the message; on EAGAIN the loop waits for room
    // until the deadline.
    while (at < message.size()) {
        const ssize_t written = ::send(fd, message.data() + at, message.size() - at, MSG_NOSIGNAL);
        if (written > 0) {
            at += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!wait_for(fd, POLLOUT, deadline)) return ForwardOutcome::unanswered;
        } else {
            return written < 0 && ended_by_peer(errno) ? ForwardOutcome::closed_unanswered : ForwardOutcome::unanswered;
        }
    }
    for (;;) {
        if (!wait_for(fd, POLLIN, deadline)) return ForwardOutcome::unanswered;
        char answer = 0;
        const ssize_t got = ::read(fd, &answer, 1);
        if (got == 1 && answer == answer_byte) return ForwardOutcome::taken;
        // EAGAIN after poll reported readiness simply waits again.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got == 0 || (got < 0 && ended_by_peer(errno))) return ForwardOutcome::closed_unanswered;
        // A byte other than the answer byte, or any other read error, counts as unanswered.
        return ForwardOutcome::unanswered;
    }
}

}  // namespace pagora
