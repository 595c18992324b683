#include "DataModules.h"

#include "app/shell/ShellHelpers.h"
#include "components/ImageList.h"
#include "fbclient/ClientLibrary.h"
#include "platform/Application.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <stdexcept>

TfrmDataModules *frmDataModules = nullptr;

namespace {

// The client library is carried inside the program as a resource.
void writeClientLibrary(const QString &path)
{
    QFile resource(QStringLiteral(":/fbclient"));
    if (!resource.open(QIODevice::ReadOnly))
        throw std::runtime_error("The program carries no Firebird client library.");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray data = resource.readAll();
    if (file.write(data) != data.size() || !file.flush())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace

TfrmDataModules::TfrmDataModules(QObject *parent)
    : QObject(parent)
{
    DataModuleCreate();
    frmDataModules = this;
}

TfrmDataModules::~TfrmDataModules()
{
    DataModuleDestroy();
    if (frmDataModules == this)
        frmDataModules = nullptr;
}

void TfrmDataModules::DataModuleCreate()
{
    m_clientLibraryFolder = GetTempFolder() + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QLatin1Char('/');
    m_clientLibraryPath = m_clientLibraryFolder + QStringLiteral("libfbclient.so");
    // Should the copy fail, the error is shown and the system's library is
    // looked up the usual way instead.
    const bool written = platform::guarded([&] {
        if (!QDir().mkpath(m_clientLibraryFolder))
            throw std::runtime_error(QStringLiteral("Cannot create the folder %1.").arg(m_clientLibraryFolder).toStdString());
        writeClientLibrary(m_clientLibraryPath);
    });
    // Without any library the program cannot work: the error ends the start.
    try {
        m_driverLink = fb::ClientLibrary::load(written ? m_clientLibraryPath.toStdString() : std::string());
    } catch (...) {
        DeleteFolder(m_clientLibraryFolder);
        throw;
    }
    fb::ClientLibrary::setDefault(m_driverLink);

    m_connection = std::make_unique<fb::Connection>(m_driverLink);
    m_connection->params().roleName = QLatin1String(RoleName);
    m_connection->params().characterSet = QLatin1String(CharacterSet);
    // Default options: read committed; statements outside an explicitly
    // started transaction are committed one by one.
    m_transaction = std::make_unique<fb::Transaction>(*m_connection);
    m_query = std::make_unique<dataset::Query>(*m_connection);
    m_query->setTransaction(m_transaction.get());
    m_query->setUpdateTransaction(m_transaction.get());
}

void TfrmDataModules::DataModuleDestroy()
{
    try {
        m_query.reset();
        m_transaction.reset();
        if (m_connection && m_connection->isOpen())
            m_connection->close();
    } catch (...) {
    }
    m_connection.reset();
    // The last reference to the copy unloads it.
    fb::ClientLibrary::setDefault(nullptr);
    m_driverLink.reset();
    DeleteFolder(m_clientLibraryFolder);
}

const ImageList &TfrmDataModules::images() const
{
    return ImageList::shared();
}

const fb::ClientLibrary &TfrmDataModules::clientLibrary() const
{
    return *m_driverLink;
}
