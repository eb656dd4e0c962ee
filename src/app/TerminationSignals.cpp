/*
 * Carries termination signals out of the signal handler through a pipe: the handler writes one
 * byte, the socket notifier wakes the event loop, and drain turns each byte into a received
 * signal. The pipe and writeEnd must be ready before the handlers go in, and the destructor takes
 * them down in the opposite order.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};
std::array<struct sigaction, handledSignals.size()> previousActions{};
// Lock-free, so the handler may read it.
std::atomic<int> writeEnd = -1;
static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    std::array<int, 2> ends{};
    // Non-blocking at both ends: the handler never waits on a full pipe, and the loop in drain
    // ends once the pipe is empty. On failure no handler is installed and m_readEnd stays -1,
    // which the destructor checks.
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    writeEnd = m_writeEnd;

    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        sigaction(handledSignals[i], &action, &previousActions[i]);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (m_readEnd < 0) {
        return;
    }
    // The old handlers come back first, so that a signal arriving now does not write to a closed
    // descriptor.
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        sigaction(handledSignals[i], &previousActions[i], nullptr);
    }
    writeEnd = -1;
    close(m_readEnd);
    close(m_writeEnd);
}

// Runs in the signal handler: only async-signal-safe calls.
void TerminationSignals::handle(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request; dropping this one loses nothing.
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void TerminationSignals::drain()
{
    unsigned char byte = 0;
    while (read(m_readEnd, &byte, 1) == 1) {
        Q_EMIT received(byte);
    }
}
