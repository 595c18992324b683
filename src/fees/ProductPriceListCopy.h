#pragma once

#include "fees/FeeCopy.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TDateEdit;
class TkivComboBox;

namespace fb {
class Transaction;
}

namespace platform {
class Action;
class ActionList;
}

// The dialog of Copy List and Copy Item on the Prices tab: the target
// scheme, the first day of the new fees and the percentage. On OK it works
// out the copy, asks the user to confirm what it will change and applies it
// in the caller's transaction, committing it; a copy that fails leaves
// nothing behind and the dialog open. Preview shows the change fee by fee
// first, and its OK applies it.
class TfrmProductPriceListCopy : public QDialog
{
    Q_OBJECT

public:
    TfrmProductPriceListCopy();
    ~TfrmProductPriceListCopy() override;

    // Components, by their names.
    QLabel *laScheme1 = nullptr;
    QLabel *dbScheme1 = nullptr;
    QLabel *laScheme2 = nullptr;
    TkivComboBox *dbScheme2 = nullptr;
    QLabel *laDate = nullptr;
    TDateEdit *dbDate = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *dbPercentage = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnPreview = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionOK = nullptr;
    platform::Action *ActionCancel = nullptr;
    platform::Action *ActionPreview = nullptr;

    bool CopyPriceList(int schemeId, int productId, fb::Transaction &transaction);
    void btnOKClick();
    // Shows the plan before anything is written; its OK applies exactly that
    // plan, and a copy refused because the fees changed meanwhile offers the
    // preview again.
    void btnPreviewClick();

private:
    void FormCreate();
    // Checks the input and works out the copy; false (the user told why)
    // when there is nothing to apply.
    bool planCopy(fees::FeeCopyPlan &plan);
    bool replan(const fees::FeeCopyRequest &request, fees::FeeCopyPlan &plan);

    int m_schemeId = 0;
    int m_productId = fees::FeeCopyRequest::AllProducts;
    fb::Transaction *m_transaction = nullptr;
};

// Copies the fees of scheme `schemeId` (of one product, or of all when
// `productId` is -1) onto a scheme the user picks, from a start date and
// scaled by a percentage, in `transaction` (the Prices tab's). True when
// the user confirmed with OK.
bool ShowProductPriceListCopy(int schemeId, int productId, fb::Transaction &transaction);
