#pragma once

#include "components/KivFrame.h"
#include "dataset/Query.h"
#include "fbclient/Transaction.h"
#include "masterdata/ProductSearch.h"

#include <QVariant>

#include <array>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TkivDBEdit;
class TkivDBGrid;

namespace dataset {
class DataSource;
}

namespace fb {
class Connection;
}

namespace platform {
class Action;
class ActionList;
}

// The dialogs the price frames open. The frames start with the program's
// own; tests put stand-ins in their place.
struct TPriceFrameDialogs
{
    std::function<bool(dataset::Query &, dataset::State)> ProductPriceProperties;
    std::function<bool(int schemeId, int productId, fb::Transaction &)> ProductPriceListCopy;
    std::function<bool(dataset::Query &, dataset::State)> SchemeProperties;
    std::function<bool(dataset::Query &, dataset::State)> ProductItemProperties;
    // The Copies window (recorded copies and their undo); true when a copy was undone.
    std::function<bool(fb::Transaction &)> FeeCopies;
    // The history of one fee (and of its product under the scheme).
    std::function<bool(fb::Connection &, int feeId, QWidget *parent)> FeeHistory;
    // A scheme's fees to and from a CSV file; true when the fees changed.
    std::function<bool(int schemeId, const QString &schemeName, fb::Transaction &)> FeeExport;
    std::function<bool(int schemeId, const QString &schemeName, fb::Transaction &)> FeeImport;

    static TPriceFrameDialogs standard();
};

// Which price fields the current fee shows, by the page's index.
enum class TPricePage { Blank = 0, Each = 1, Range = 2, Location = 3 };

// Fees are priced by the product's pricing format when there is a fee and
// the product is a treatment (TYPE 1 to 4): FORMAT 1 Each, 2 Range,
// 3 Location, 4 Unit (priced like Each); anything else, and any product
// with DISCRETIONARY = 1, shows no price at all.
TPricePage ChoosePricePage(bool hasFee, const QVariant &type, const QVariant &format, const QVariant &discretionary);

// What the Prices and Stock tabs share: the product list with its live
// search, the fees of the selected product read into qrProductPrice, the
// frame's own transaction with a commit-retaining after every post, and the
// Loading guard that keeps the lists' own scrolling from re-reading the
// fees while they are being opened.
class TkivPriceFrame : public TkivFrame
{
public:
    // Stores a typed amount still pending; false (after showing the error)
    // when the post fails, the row staying in edit mode with what was typed.
    bool Leave() override;

    // Components, by their names.
    QFrame *pnProductItem = nullptr;
    QLabel *laProductItem = nullptr;
    TkivDBGrid *grProductItem = nullptr;
    QFrame *pnProductItemBottom = nullptr;
    QLineEdit *dbSearch = nullptr;
    std::unique_ptr<fb::Transaction> tr;
    std::unique_ptr<dataset::Query> qrProductItem;
    std::unique_ptr<dataset::Query> qrProductPrice;
    dataset::DataSource *dsProductItem = nullptr;
    dataset::DataSource *dsProductPrice = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionProduct = nullptr;

    TPriceFrameDialogs Dialogs = TPriceFrameDialogs::standard();

    void dbSearchChange();
    bool qrProductItemFilterRecord(const dataset::Query &query);
    dataset::EditErrorAction qrProductPriceEditError();
    void grProductItemDblClick();
    void ActionProductExecute();

protected:
    // `descriptionWidth`: the product grid's description column.
    TkivPriceFrame(QWidget *owner, fb::Connection &connection, int descriptionWidth);

    // Re-reads the selected product's fees; runs whenever the selection
    // moves, unless Loading.
    virtual void LoadPrices() = 0;
    // The product dialog stored a change of the selected product.
    virtual void productChanged() {}

    // Opens the product list the first time, reads it again later (with
    // Loading set), and prepares the search over the rows read.
    void LoadProducts();
    // Re-applies the search; the selected product stays selected while it
    // is still listed, else the first one listed is.
    void ApplySearch();
    // Steps of LoadPrices: a pending fee change posted, then the fees of
    // `productId` under `schemeId` read, newest start first.
    void ReadPrices(int schemeId, int productId);
    // A query's current ID, 0 when it has no current record.
    static int SelectedId(const dataset::Query &query);
    void qrAfterPost();

    // The panels of the layout: a column with its caption on top and a
    // button row at its foot.
    static QFrame *createColumn(QWidget *parent, const QString &name, int width, int rightPadding);
    static QLabel *addCaption(QFrame *column, const QString &name, const QString &text);
    static QFrame *addBottomPanel(QFrame *column, const QString &name);
    static QVBoxLayout *columnLayout(QFrame *column);

    bool Loading = false;
    struct LoadingScope
    {
        explicit LoadingScope(TkivPriceFrame &frame)
            : m_frame(frame)
        {
            m_frame.Loading = true;
        }
        ~LoadingScope() { m_frame.Loading = false; }
        LoadingScope(const LoadingScope &) = delete;
        LoadingScope &operator=(const LoadingScope &) = delete;

    private:
        TkivPriceFrame &m_frame;
    };

private:
    void ActionProductUpdate();

    ProductSearch m_search;
    int m_pricesProductId = 0; // the product whose fees qrProductPrice holds
};

// The Prices tab: the active schemes, the active treatments (TYPE below 50)
// with a search, and the fees of the selected product under the selected
// scheme, newest first, with the current fee's amounts typed in directly on
// the page its product's pricing format asks for.
class TfrmProductPrice : public TkivPriceFrame
{
public:
    TfrmProductPrice(QWidget *owner, fb::Connection &connection);

private:
    fb::Connection &m_feeConnection;

public:

    // Opens or reads again the schemes and products, then the fees.
    void Load() override;

    // Components, by their names.
    QFrame *pnScheme = nullptr;
    QLabel *laScheme = nullptr;
    TkivDBGrid *gr = nullptr;
    QFrame *pnSchemeBottom = nullptr;
    QPushButton *btnCopyList = nullptr;
    QPushButton *btnCopyItem = nullptr;
    QPushButton *btnCopies = nullptr;
    // "CSV": a menu of Export Fees and Import Fees for the selected scheme.
    QPushButton *btnFeeFile = nullptr;
    QFrame *pnProductPrice = nullptr;
    QLabel *laProductPrice = nullptr;
    TkivDBGrid *grProductPrice = nullptr;
    QStackedWidget *nbProductPrice = nullptr;
    QFrame *pnProductPriceBottom = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnHistory = nullptr;
    // The price edits: Each's PRICE; Range's RANGE_n and PRICE_n; Location's
    // upper (PRICE_1 to PRICE_3) and lower (PRICE_4 to PRICE_6) jaw.
    TkivDBEdit *dbPrice = nullptr;
    std::array<TkivDBEdit *, 6> dbRange{};
    std::array<TkivDBEdit *, 6> dbRangePrice{};
    std::array<TkivDBEdit *, 3> dbUpper{};
    std::array<TkivDBEdit *, 3> dbLower{};
    std::unique_ptr<dataset::Query> qrScheme;
    dataset::DataSource *dsScheme = nullptr;
    platform::Action *ActionCopyList = nullptr;
    platform::Action *ActionCopyItem = nullptr;
    platform::Action *ActionCopies = nullptr;
    platform::Action *ActionExportFees = nullptr;
    platform::Action *ActionImportFees = nullptr;
    platform::Action *ActionAdd = nullptr;
    platform::Action *ActionEdit = nullptr;
    platform::Action *ActionHistory = nullptr;
    platform::Action *ActionScheme = nullptr;

    TPricePage PricePage() const;

    void qrSchemeAfterScroll();
    void qrProductItemAfterScroll();
    void qrProductPriceNewRecord();
    void grDblClick();
    void grProductPriceDblClick();
    void ActionCopyListExecute();
    void ActionCopyItemExecute();
    void ActionCopiesExecute();
    void ActionExportFeesExecute();
    void ActionImportFeesExecute();
    void ActionAddExecute();
    void ActionEditExecute();
    void ActionHistoryExecute();
    void ActionSchemeExecute();

protected:
    void LoadPrices() override;
    void productChanged() override { ChoosePage(); }

private:
    void kivFrameCreate();
    void buildPricePages();
    void ChoosePage();
    // Posts a pending fee change, then copies from the selected scheme.
    void CopyFees(int productId);
};
