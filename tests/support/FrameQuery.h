#pragma once

#include "dataset/DataSource.h"
#include "dataset/Query.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"

namespace testing_support {

// A query as a list frame has it: its own read-committed NO WAIT
// transaction, started, with a commit-retaining after every post, open on
// `sql`, and a data source on it for controls.
struct FrameQuery
{
    FrameQuery(fb::Connection &connection, const QString &sql)
        : tr(connection, {fb::Isolation::ReadCommitted, false})
        , qr(connection)
    {
        qr.setTransaction(&tr);
        qr.setUpdateTransaction(&tr);
        qr.setSql(sql);
        qr.afterPost = [this](dataset::Query &) { tr.commitRetaining(); };
        tr.start();
        qr.open();
        ds.setDataSet(&qr);
    }
    fb::Transaction tr;
    dataset::Query qr;
    dataset::DataSource ds;
};

} // namespace testing_support
