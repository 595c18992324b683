#pragma once

#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"
#include "dataset/Query.h"

#include <QObject>
#include <QString>

#include <memory>

class ImageList;

namespace fb {
class ClientLibrary;
}

// The data module: the one shared database connection with its transaction
// and general-purpose query, and the shared image list. Created before the
// main window and destroyed at the end of the program.
//
// At creation it writes the Firebird client library the program carries to
// a folder of its own in the temporary folder and loads it from there; the
// folder is deleted again when the module goes. Creation throws when neither
// that copy nor the system's library can be loaded.
class TfrmDataModules : public QObject
{
    Q_OBJECT

public:
    explicit TfrmDataModules(QObject *parent = nullptr);
    ~TfrmDataModules() override;

    fb::Connection &FDConnection() { return *m_connection; }
    fb::Transaction &tr() { return *m_transaction; }
    dataset::Query &qr() { return *m_query; }
    const ImageList &images() const;

    const QString &ClientLibraryFolder() const { return m_clientLibraryFolder; }
    const QString &ClientLibraryPath() const { return m_clientLibraryPath; }
    // The library the connections use (the written copy, or the system's
    // when it could not be written).
    const fb::ClientLibrary &clientLibrary() const;

    // The shared connection's fixed parameters.
    static constexpr const char *RoleName = "RDB$CONNECTION";
    static constexpr const char *CharacterSet = "UNICODE_FSS";

private:
    void DataModuleCreate();
    void DataModuleDestroy();

    QString m_clientLibraryFolder;
    QString m_clientLibraryPath;
    std::shared_ptr<fb::ClientLibrary> m_driverLink;
    std::unique_ptr<fb::Connection> m_connection;
    std::unique_ptr<fb::Transaction> m_transaction;
    std::unique_ptr<dataset::Query> m_query;
};

// The data module of the running program.
extern TfrmDataModules *frmDataModules;
