#pragma once

#include "TestDatabase.h"

#include "db/Provisioning.h"
#include "fbclient/Transaction.h"

namespace screens_test {

// One provisioned database for the screen tests of this binary.
inline testing_support::TestDatabase &database()
{
    static auto *db = [] {
        auto *d = new testing_support::TestDatabase(QStringLiteral("screens"));
        fb::Transaction tr(d->connection());
        SchemaProvisioner(d->connection(), tr).ProvisionSchema();
        return d;
    }();
    return *db;
}

} // namespace screens_test
