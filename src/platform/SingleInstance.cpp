#include "SingleInstance.h"

#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t BlockSize = 8;

struct Block
{
    int32_t handle;
    int32_t count;
};
static_assert(sizeof(Block) == BlockSize);

// The process's hold on the block.
QByteArray heldName;
Block *heldView = nullptr;
bool releaseOnExit = true;
bool exitHookInstalled = false;

void releaseAtExit()
{
    SingleInstance::release();
}

Block *mapBlock(int fd)
{
    void *view = mmap(nullptr, BlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : static_cast<Block *>(view);
}

// Whether the recorded process still exists (a best effort, as the whole
// check is: a recycled process ID counts as running).
bool isRunning(int32_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

void hold(const QByteArray &name, Block *view)
{
    heldName = name;
    heldView = view;
    if (!exitHookInstalled) {
        std::atexit(releaseAtExit);
        exitHookInstalled = true;
    }
}

} // namespace

QString SingleInstance::blockName(const QString &programPath)
{
    QString name = programPath;
    name.remove(QLatin1Char('/'));
    // POSIX names start with one "/" and are limited in length.
    return QLatin1Char('/') + name.left(250);
}

bool SingleInstance::CheckPrevious(int32_t handle, int maxInstances, const QString &programPath)
{
    const QByteArray name = blockName(programPath).toLocal8Bit();
    int fd = shm_open(name.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd >= 0) {
        if (ftruncate(fd, BlockSize) != 0) {
            const int error = errno;
            close(fd);
            shm_unlink(name.constData());
            throw std::system_error(error, std::generic_category(), "Single-instance block");
        }
        Block *view = mapBlock(fd);
        close(fd);
        if (!view)
            throw std::system_error(errno, std::generic_category(), "Single-instance block");
        view->handle = handle;
        view->count = 1;
        hold(name, view);
        return false;
    }
    if (errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "Single-instance block");

    fd = shm_open(name.constData(), O_RDWR, 0600);
    if (fd < 0)
        return true;
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(BlockSize)) {
        // Created by an instance that has not sized it yet.
        close(fd);
        return true;
    }
    Block *view = mapBlock(fd);
    close(fd);
    if (!view)
        return true;
    if (view->count < maxInstances || !isRunning(view->handle)) {
        if (view->count >= maxInstances)
            view->count = 0; // left behind by an instance that did not exit cleanly
        view->handle = handle;
        view->count += 1;
        hold(name, view);
        return false;
    }
    releaseOnExit = false;
    kill(view->handle, SIGUSR1); // the other instance restores and raises its window
    munmap(view, BlockSize);
    return true;
}

void SingleInstance::release()
{
    if (!heldView)
        return;
    if (releaseOnExit) {
        heldView->count -= 1;
        if (heldView->count <= 0)
            shm_unlink(heldName.constData());
    }
    munmap(heldView, BlockSize);
    heldView = nullptr;
}

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = write(signalPipe[1], &byte, 1);
}
} // namespace

WindowRaiser::WindowRaiser(QObject *parent)
    : QObject(parent)
{
    if (signalPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowRaiser::handleSignal);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

WindowRaiser::~WindowRaiser()
{
    signal(SIGUSR1, SIG_DFL);
}

void WindowRaiser::handleSignal()
{
    char byte;
    [[maybe_unused]] auto got = read(signalPipe[0], &byte, 1);
    if (m_window) {
        if (m_window->isMinimized())
            m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
    }
    Q_EMIT raiseRequested();
}

} // namespace platform
