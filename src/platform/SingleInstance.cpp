#include "SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

const QByteArray RaiseRequest = QByteArrayLiteral("raise");
const QByteArray RaisedReply = QByteArrayLiteral("raised");
const QByteArray NoWindowReply = QByteArrayLiteral("no window");
// A copy that holds the lock but is busy (a long database call on its one
// thread) must not keep a starting copy waiting for long.
constexpr int ConnectTimeoutMs = 2000;
constexpr int AnswerTimeoutMs = 5000;
constexpr qint64 LongestRequest = 64;

std::vector<WindowRaiser *> raisers;
SingleInstance::Answer answer = SingleInstance::Answer::None;

// The lock and the socket of this copy.
class Holder : public QObject
{
public:
    Holder(std::unique_ptr<QLockFile> lock, const QString &serverPath)
        : m_lock(std::move(lock))
    {
        // Only the holder of the lock listens, so a socket file found here is
        // one a crashed copy left behind.
        QLocalServer::removeServer(serverPath);
        m_server = new QLocalServer(this);
        if (!m_server->listen(serverPath))
            throw std::runtime_error(
                QStringLiteral("Cannot listen on %1: %2").arg(serverPath, m_server->errorString()).toStdString());
        connect(m_server, &QLocalServer::newConnection, this, &Holder::accept);
    }

    ~Holder() override
    {
        // The socket goes first: a copy that still finds the lock then gets
        // no answer rather than a request that nobody reads.
        delete m_server;
        m_lock->unlock();
    }

private:
    void accept()
    {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket] { reply(socket); });
        }
    }

    static void reply(QLocalSocket *socket)
    {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > LongestRequest)
                socket->abort();
            return;
        }
        const QByteArray request = socket->readLine(LongestRequest).trimmed();
        if (request == RaiseRequest)
            socket->write((WindowRaiser::raiseAll() ? RaisedReply : NoWindowReply) + '\n');
        socket->disconnectFromServer(); // after the reply has been written
    }

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

// Owned by the application object when there is one, so that its end
// releases the lock.
QPointer<Holder> holder;
std::unique_ptr<Holder> orphanHolder;

QString baseName(const QString &programPath, int slot)
{
    const QByteArray hash = QCryptographicHash::hash(programPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    QString name = QStringLiteral("pellavin-%1-%2").arg(geteuid()).arg(QString::fromLatin1(hash));
    if (slot > 0)
        name += QStringLiteral("-%1").arg(slot);
    return SingleInstance::runtimeFolder() + QLatin1Char('/') + name;
}

// Asks the copy listening on `serverPath` to show its window.
SingleInstance::Answer askToRaise(const QString &serverPath)
{
    QLocalSocket socket;
    socket.connectToServer(serverPath);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return SingleInstance::Answer::None;
    socket.write(RaiseRequest + '\n');
    if (!socket.waitForBytesWritten(ConnectTimeoutMs))
        return SingleInstance::Answer::None;
    while (!socket.canReadLine() && socket.waitForReadyRead(AnswerTimeoutMs)) {
    }
    const QByteArray reply = socket.readLine(LongestRequest).trimmed();
    if (reply == RaisedReply)
        return SingleInstance::Answer::Raised;
    if (reply == NoWindowReply)
        return SingleInstance::Answer::NoWindow;
    return SingleInstance::Answer::None;
}

} // namespace

QString SingleInstance::runtimeFolder()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/pellavin-runtime-%1").arg(geteuid());
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QByteArray path = QFile::encodeName(folder);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(),
                                QStringLiteral("Cannot create the runtime folder %1").arg(folder).toStdString());
    struct stat info;
    if (stat(path.constData(), &info) != 0)
        throw std::system_error(errno, std::generic_category(),
                                QStringLiteral("Cannot use the runtime folder %1").arg(folder).toStdString());
    // In the shared temporary folder another user may have made it first.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        throw std::runtime_error(
            QStringLiteral("The runtime folder %1 is not a folder of this user's own.").arg(folder).toStdString());
    if ((info.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0)
        throw std::system_error(errno, std::generic_category(),
                                QStringLiteral("Cannot make the runtime folder %1 private").arg(folder).toStdString());
    return folder;
}

QString SingleInstance::lockFilePath(const QString &programPath, int slot)
{
    return baseName(programPath, slot) + QStringLiteral(".lock");
}

QString SingleInstance::serverPath(const QString &programPath, int slot)
{
    return baseName(programPath, slot) + QStringLiteral(".socket");
}

bool SingleInstance::CheckPrevious(int32_t, int maxInstances, const QString &programPath)
{
    answer = Answer::None;
    const int slots = std::max(maxInstances, 1);
    for (int slot = 0; slot < slots; ++slot) {
        auto lock = std::make_unique<QLockFile>(lockFilePath(programPath, slot));
        // A running copy holds its lock for as long as it runs; only a lock
        // whose process is gone is stale.
        lock->setStaleLockTime(0);
        if (lock->tryLock()) {
            release();
            auto *held = new Holder(std::move(lock), serverPath(programPath, slot));
            if (QCoreApplication *app = QCoreApplication::instance())
                held->setParent(app);
            else
                orphanHolder.reset(held);
            holder = held;
            return false;
        }
        if (lock->error() != QLockFile::LockFailedError)
            throw std::runtime_error(
                QStringLiteral("Cannot take the lock %1.").arg(lockFilePath(programPath, slot)).toStdString());
    }
    for (int slot = 0; slot < slots && answer == Answer::None; ++slot)
        answer = askToRaise(serverPath(programPath, slot));
    return true;
}

SingleInstance::Answer SingleInstance::lastAnswer()
{
    return answer;
}

void SingleInstance::release()
{
    if (orphanHolder)
        orphanHolder.reset();
    else
        delete holder.data();
}

WindowRaiser::WindowRaiser(QObject *parent)
    : QObject(parent)
{
    raisers.push_back(this);
}

WindowRaiser::~WindowRaiser()
{
    std::erase(raisers, this);
}

void WindowRaiser::setWindow(QWidget *window)
{
    m_window = window;
}

bool WindowRaiser::raiseAll()
{
    bool raised = false;
    // A raiser's handler may end its window, and with it the raiser.
    const std::vector<QPointer<WindowRaiser>> all(raisers.begin(), raisers.end());
    for (const QPointer<WindowRaiser> &raiser : all) {
        if (raiser && raiser->raise())
            raised = true;
    }
    return raised;
}

bool WindowRaiser::raise()
{
    bool raised = false;
    if (m_window && m_window->isVisible()) {
        if (m_window->isMinimized())
            m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
        raised = true;
    }
    Q_EMIT raiseRequested();
    return raised;
}

} // namespace platform
