#pragma once

#include "FrameQuery.h"
#include "RecordingMessages.h"
#include "TestDatabase.h"

#include "dataset/Query.h"
#include "db/Provisioning.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"
#include "components/dbcontrols/DBControls.h"
#include "masterdata/PropertiesDialog.h"
#include "platform/Action.h"
#include "platform/ModalDialogs.h"

#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

// A group database with the program's schema, a frame-like query on one of
// its tables (its own read-committed NO WAIT transaction, commit-retaining
// after each post), and a stand-in for the modal loop that runs a script
// against the dialog instead.
class MasterDataFixture
{
public:
    // One provisioned database per test process, dropped when the run ends.
    static testing_support::TestDatabase &database()
    {
        static Environment *environment = [] {
            auto *e = new Environment;
            ::testing::AddGlobalTestEnvironment(e);
            return e;
        }();
        if (!environment->db) {
            environment->db = std::make_unique<testing_support::TestDatabase>(QStringLiteral("masterdata"));
            fb::Transaction tr(environment->db->connection());
            SchemaProvisioner(environment->db->connection(), tr).ProvisionSchema();
        }
        return *environment->db;
    }

    struct Environment : ::testing::Environment
    {
        void TearDown() override { db.reset(); }
        std::unique_ptr<testing_support::TestDatabase> db;
    };

    using FrameQuery = testing_support::FrameQuery;

    using Script = std::function<void(TkivPropertiesDialog &)>;

    // Runs `script` in place of the dialog's modal loop; counts the dialogs
    // shown. Dialogs the property dialog opens itself (the colour dialog) go
    // to `other`.
    class DialogDriver
    {
    public:
        explicit DialogDriver(Script script, std::function<int(QDialog &)> other = {})
            : m_script(std::move(script))
            , m_other(std::move(other))
        {
            m_previous = platform::setDialogRunner([this](QDialog &dialog) {
                auto *properties = dynamic_cast<TkivPropertiesDialog *>(&dialog);
                if (!properties)
                    return m_other ? m_other(dialog) : int(QDialog::Rejected);
                ++shown;
                dialog.show();
                m_script(*properties);
                return dialog.result();
            });
        }
        ~DialogDriver() { platform::setDialogRunner(m_previous); }
        int shown = 0;

    private:
        Script m_script;
        std::function<int(QDialog &)> m_other;
        platform::DialogRunner m_previous;
    };

    // Replaces the name the way a user types it.
    static void typeName(TkivPropertiesDialog &d, const QString &name)
    {
        d.dbName->selectAll();
        QTest::keyClick(d.dbName, Qt::Key_Delete);
        QTest::keyClicks(d.dbName, name); // ASCII only: keyClicks cannot send other characters
    }

    static void pressOK(TkivPropertiesDialog &d)
    {
        d.ActionList->updateAll();
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    }

    static void pressCancel(TkivPropertiesDialog &d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }
};
